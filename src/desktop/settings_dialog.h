#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class TConfig;
struct TAppOptions;

// The settings dialog (ツール → 設定…): the [Settings] values of the settings file that a
// user sets, checked before they are taken. OK writes them into the TConfig it was given;
// the caller saves that and applies what changed to the next job.
class TSettingsDialog : public QDialog {
    Q_OBJECT
  public:
    TSettingsDialog(QWidget* Owner, TConfig& Config);

    // What is wrong with the values entered, one problem to a line; empty when they can be
    // taken.
    QString Problems() const;
    // Copies the values that differ from what the dialog opened with into the options, so
    // that a value given on the command line stays unless the user changed it here.
    void ApplyChanges(TAppOptions& Options) const;
    // The image address that follows a move of the marketplace from OldRoot to NewRoot: the
    // part under the old root kept under the new one (http://old/image/ becomes
    // http://new/image/), or the path kept on the new server when the images were on the old
    // marketplace's server. Empty when the images live elsewhere or nothing moved.
    static QString FollowingImageRoot(const QString& OldRoot, const QString& OldImageRoot,
                                      const QString& NewRoot);

    QLineEdit* RootUrlEdit;
    QLineEdit* ImageRootUrlEdit;
    QLineEdit* PauseMsEdit;
    QLineEdit* RetryWaitMsEdit;
    QLineEdit* MaxWaitSecondsEdit;
    QComboBox* CsvEncodingCombo;
    QCheckBox* FormulaGuardCheck;
    QLabel* ProblemLabel;
    QDialogButtonBox* Buttons;

  private:
    void Accept();
    // The marketplace address was changed and the image address not: offers to move it too.
    void OfferFollowingImageRoot();
    // Writes the entered values into FConfig.
    void StoreInto(TConfig& Config) const;

    TConfig& FConfig;
    // The formula guard's state when the dialog opened: an untouched box keeps the file's
    // value as it was (or its absence).
    bool FFormulaGuardAtStart = true;
};
