/*
 * Shows messages, questions and caught exceptions in modal boxes, or hands them to a hook when one
 * is set, in which case no box opens. The exception functions all end in Show, so one hook sees
 * them too. The hooks are shared by the whole process and stay set until replaced.
 */
#include "desktop/message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>

namespace {

TMessageBox::THook& Hook() {
    static TMessageBox::THook hook;
    return hook;
}

TMessageBox::TAskHook& AskHook() {
    static TMessageBox::TAskHook hook;
    return hook;
}

}  // namespace

// Returns the index of the chosen answer. The last answer must be the refusing one: with three
// answers, Escape gives 2, and so does a plain message hook, which cannot choose. The ask hook
// takes precedence over it. An empty list gives -1.
int TMessageBox::Ask(QWidget* Parent, const QString& Text, const QStringList& Answers) {
    const int last = static_cast<int>(Answers.size()) - 1;
    if (AskHook()) return AskHook()(Text, Answers);
    if (Hook()) {
        Hook()(QMessageBox::Question, Text);
        return last;
    }
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), Text,
                    QMessageBox::NoButton, Parent);
    QList<QAbstractButton*> buttons;
    for (int i = 0; i <= last; ++i) {
        buttons << box.addButton(Answers[i],
                                 i == last ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
    }
    if (!buttons.isEmpty()) {
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
        box.setEscapeButton(buttons.last());
    }
    box.exec();
    const int chosen = static_cast<int>(buttons.indexOf(box.clickedButton()));
    return chosen < 0 ? last : chosen;
}

// Hands back the hook it replaces, so that a caller can restore it later.
TMessageBox::TAskHook TMessageBox::SetAskHook(TAskHook NewHook) {
    TAskHook previous = std::move(AskHook());
    AskHook() = std::move(NewHook);
    return previous;
}

void TMessageBox::Show(QWidget* Parent, QMessageBox::Icon Icon, const QString& Text) {
    if (Hook()) {
        Hook()(Icon, Text);
        return;
    }
    QMessageBox box(Icon, QApplication::applicationName(), Text, QMessageBox::Ok, Parent);
    box.exec();
}

void TMessageBox::ShowException(QWidget* Parent, const std::exception& Error) {
    Show(Parent, QMessageBox::Critical, MessageOf(Error));
}

// Call this only inside a catch block: the bare throw rethrows the exception being handled, and
// with none it ends the program.
void TMessageBox::ShowCurrentException(QWidget* Parent) {
    try {
        throw;
    } catch (const std::exception& error) {
        ShowException(Parent, error);
    } catch (...) {
        Show(Parent, QMessageBox::Critical, QString());
    }
}

TMessageBox::THook TMessageBox::SetHook(THook NewHook) {
    THook previous = std::move(Hook());
    Hook() = std::move(NewHook);
    return previous;
}

QString TMessageBox::MessageOf(const std::exception& Error) {
    return QString::fromUtf8(Error.what());
}

// An exception ends Handler at the point of the throw and stops here, so the caller goes on after
// the box is closed and is not told of the failure.
void RunGuarded(QWidget* Parent, const std::function<void()>& Handler) {
    try {
        Handler();
    } catch (...) {
        TMessageBox::ShowCurrentException(Parent);
    }
}
