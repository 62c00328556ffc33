#include "desktop/screenshot_tour.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <functional>
#include <memory>

#include "desktop/find_dialog.h"
#include "desktop/form_main.h"
#include "desktop/grid_filter_bar.h"
#include "desktop/help_window.h"
#include "desktop/job_thread.h"
#include "desktop/progress_bar.h"
#include "desktop/shop_table_model.h"

namespace {

class TScreenshotTour : public std::enable_shared_from_this<TScreenshotTour> {
  public:
    TScreenshotTour(TFormMain& Form, const QString& Folder) : FForm(Form), FFolder(Folder) {
        QDir().mkpath(Folder);
    }

    void Start() {
        auto self = shared_from_this();
        WaitThen([this] { return FForm.GridAttached(); },
                 [this, self] {
                     // Started on a kept collection: the pictures of the file menu instead.
                     if (FForm.CollectionFileName().isEmpty())
                         FetchGenres();
                     else
                         ShowKeptCollection();
                 });
    }

  private:
    // Polls Ready every 50 ms and runs Next once it holds.
    void WaitThen(std::function<bool()> Ready, std::function<void()> Next) {
        if (Ready()) {
            QTimer::singleShot(200, &FForm, Next);
            return;
        }
        QTimer::singleShot(50, &FForm, [this, Ready, Next] { WaitThen(Ready, Next); });
    }

    void Save(QWidget* Widget, const QString& Name) {
        if (Widget) Widget->grab().save(QDir(FFolder).filePath(Name));
    }

    void FetchGenres() {
        FForm.ActionGetDataAllShopGenre->trigger();
        WaitThen([this] { return !FForm.JobThread->HasThread(); }, [this] { Collect(); });
    }

    void Collect() {
        FForm.ActionAllShopGenreSelectAll->trigger();
        FForm.ActionAllShopGenreSelectOk->trigger();
        WaitThen(
            [this] { return FForm.ProgressBar->Position() >= 2 || !FForm.JobThread->HasThread(); },
            [this] {
                Save(&FForm, QStringLiteral("main-running.png"));
                WaitThen([this] { return !FForm.JobThread->HasThread(); }, [this] { ShowGenre(); });
            });
    }

    // The first genre of the open collection file, the shops its last update added marked,
    // then the file menu.
    void ShowKeptCollection() {
        FForm.CheckListBoxGenre->setCurrentRow(0);
        QTimer::singleShot(300, &FForm, [this] {
            Save(&FForm, QStringLiteral("screenshot-kept.png"));
            FForm.MenuFile->popup(FForm.mapToGlobal(QPoint(4, 24)));
            QTimer::singleShot(300, &FForm, [this] {
                Save(FForm.MenuFile, QStringLiteral("file-menu.png"));
                FForm.MenuFile->close();
                QApplication::quit();
            });
        });
    }

    void ShowGenre() {
        FForm.CheckListBoxGenre->setCurrentRow(0);
        QTimer::singleShot(300, &FForm, [this] {
            Save(&FForm, QStringLiteral("screenshot-main.png"));
            GrabDialog(FForm.ActionEditCheckList, QStringLiteral("check-list.png"),
                       [this] { ShowAllShopsFilteredAndSorted(); });
        });
    }

    // Every shop, narrowed by the filter line and sorted by company, in the window as it
    // opens; then the same grid in a maximised window.
    void ShowAllShopsFilteredAndSorted() {
        FForm.ListAllShops->setCurrentRow(0);
        FForm.GridFilterBar->FilterEdit->setText(QStringLiteral("株式会社"));
        FForm.DBGridShops->horizontalHeader()->setSortIndicator(3, Qt::AscendingOrder);
        QTimer::singleShot(600, &FForm, [this] {
            Save(&FForm, QStringLiteral("grid-filter-sort.png"));
            // Without a window manager a maximise request changes nothing: the window takes
            // the screen's free area itself, as a maximised window does.
            FForm.showMaximized();
            if (const QScreen* screen = FForm.screen())
                FForm.setGeometry(screen->availableGeometry());
            QTimer::singleShot(800, &FForm, [this] {
                Save(&FForm, QStringLiteral("screenshot-maximised.png"));
                FForm.showNormal();
                FForm.GridFilterBar->FilterEdit->clear();
                QTimer::singleShot(400, &FForm, [this] { GrabFind(); });
            });
        });
    }

    void GrabFind() {
        FForm.ActionFind->trigger();
        FForm.FindDialogGenre->SetFindText(QStringLiteral("a"));
        QTimer::singleShot(300, &FForm, [this] {
            Save(FForm.FindDialogGenre, QStringLiteral("find.png"));
            FForm.FindDialogGenre->close();
            GrabDialog(FForm.ActionHelpVersion, QStringLiteral("about.png"), [this] {
                GrabDialog(FForm.ActionSettings, QStringLiteral("settings.png"), [this] {
                    GrabDialog(FForm.ActionSaveToFile, QStringLiteral("save-dialog.png"), [this] {
                        // The run's failures that stayed: a marketplace started with faults
                        // (--failing-info, --missing-listing) gives it entries.
                        GrabDialog(FForm.ActionErrorLog, QStringLiteral("error-log.png"),
                                   [this] { GrabHelp(); });
                    });
                });
            });
        });
    }

    // The help page in the program's own window (not modal).
    void GrabHelp() {
        FForm.ActionHelp->trigger();
        QTimer::singleShot(400, &FForm, [this] {
            Save(FForm.HelpWindow, QStringLiteral("help-window.png"));
            if (FForm.HelpWindow) FForm.HelpWindow->close();
            GrabDiscardQuestion();
        });
    }

    // Closing the window asks about the shops no file holds; the tour gives them up.
    void GrabDiscardQuestion() {
        QTimer::singleShot(400, &FForm, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            Save(box, QStringLiteral("discard-question.png"));
            if (box) {
                for (QAbstractButton* button : box->buttons()) {
                    if (box->buttonRole(button) == QMessageBox::DestructiveRole) button->click();
                }
            }
            QTimer::singleShot(100, &FForm, [] { QApplication::quit(); });
        });
        FForm.close();
    }

    // Opens the modal dialog of Action, saves its picture, closes it and goes on.
    void GrabDialog(QAction* Action, const QString& Name, std::function<void()> Next) {
        QTimer::singleShot(400, &FForm, [this, Name, Next] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            Save(dialog, Name);
            if (dialog) dialog->reject();
            QTimer::singleShot(100, &FForm, Next);
        });
        Action->trigger();
    }

    TFormMain& FForm;
    QString FFolder;
};

}  // namespace

void StartScreenshotTour(TFormMain& Form, const QString& Folder) {
    auto tour = std::make_shared<TScreenshotTour>(Form, Folder);
    tour->Start();
    // The tour lives as long as the window: the callbacks hold it through the last step.
    QObject::connect(&Form, &QObject::destroyed, [tour] {});
}
