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
    // Writes the entered values into FConfig.
    void StoreInto(TConfig& Config) const;

    TConfig& FConfig;
    // The formula guard's state when the dialog opened: an untouched box keeps the file's
    // value as it was (or its absence).
    bool FFormulaGuardAtStart = true;
};
