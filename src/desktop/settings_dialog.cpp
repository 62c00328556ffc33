/*
 * Fills a form from the given TConfig, checks the entered text and writes it back on OK. Accept
 * controls the order: Problems first, then the offer to move the image address, then StoreInto,
 * then closing. An empty field stands for the default, which a fresh TAppOptions supplies and the
 * placeholder shows. The edits' modified flags are shared state: they decide whether the offer is
 * made and which values ApplyChanges copies. ApplyChanges reads FConfig, so it belongs after an
 * accepted dialog.
 */
#include "desktop/settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "desktop/message_box.h"
#include "settings/config.h"
#include "utility/app_options.h"

namespace {

// An address the marketplace roots can be: http or https with a host.
bool IsWebAddress(const QString& Text) {
    const QUrl url(Text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString AsRoot(QString Url) {
    if (!Url.isEmpty() && !Url.endsWith(u'/')) Url += u'/';
    return Url;
}

// What a root field means: its text, or the default when it is empty.
QString EffectiveRoot(const QString& Text, const QString& Default) {
    // Trimming comes first, so a field holding only blanks counts as empty.
    const QString root = AsRoot(Text.trimmed());
    return root.isEmpty() ? Default : root;
}

QLineEdit* NewEdit(QWidget* Parent, const char* Name, const QString& Placeholder) {
    auto* edit = new QLineEdit(Parent);
    edit->setObjectName(QLatin1String(Name));
    edit->setPlaceholderText(Placeholder);
    edit->setMinimumWidth(320);
    return edit;
}

}  // namespace

TSettingsDialog::TSettingsDialog(QWidget* Owner, TConfig& Config)
    : QDialog(Owner), FConfig(Config) {
    setObjectName(QStringLiteral("SettingsDialog"));
    setWindowTitle(QStringLiteral("設定"));
    const TAppOptions defaults;
    RootUrlEdit = NewEdit(this, "RootUrlEdit", defaults.MarketplaceRootUrl);
    // setText clears the modified flag, so a field filled here counts as untouched until the user
    // types in it.
    RootUrlEdit->setText(Config.MarketplaceRootUrl);
    ImageRootUrlEdit = NewEdit(this, "ImageRootUrlEdit", defaults.MarketplaceImageRootUrl);
    ImageRootUrlEdit->setText(Config.MarketplaceImageRootUrl);
    PauseMsEdit = NewEdit(this, "PauseMsEdit", QString::number(defaults.PauseMs));
    PauseMsEdit->setText(Config.PauseMs);
    RetryWaitMsEdit = NewEdit(this, "RetryWaitMsEdit", QString::number(defaults.RetryWaitMs));
    RetryWaitMsEdit->setText(Config.RetryWaitMs);
    // The option is in milliseconds and the field in seconds: a default of 90000 would show as 90.
    MaxWaitSecondsEdit =
        NewEdit(this, "MaxWaitSecondsEdit", QString::number(defaults.MaxWaitMs / 1000));
    MaxWaitSecondsEdit->setText(Config.MaxWaitSeconds);
    CsvEncodingCombo = new QComboBox(this);
    CsvEncodingCombo->setObjectName(QStringLiteral("CsvEncodingCombo"));
    CsvEncodingCombo->addItem(QStringLiteral("Shift_JIS (cp932)"), QStringLiteral("cp932"));
    CsvEncodingCombo->addItem(QStringLiteral("UTF-8 (utf-8)"), QStringLiteral("utf-8"));
    const bool utf8 = Config.CsvEncoding.trimmed().compare(QLatin1String("utf-8"),
                                                           Qt::CaseInsensitive) == 0;
    // The indexes follow the order of the two addItem calls above. Text other than utf-8,
    // including an empty value, selects cp932.
    CsvEncodingCombo->setCurrentIndex(utf8 ? 1 : 0);
    FormulaGuardCheck = new QCheckBox(
        QStringLiteral("CSV で = + - @ で始まる値の前に ' を付ける（式として読まれないように）(&F)"),
        this);
    FormulaGuardCheck->setObjectName(QStringLiteral("FormulaGuardCheck"));
    try {
        FFormulaGuardAtStart = Config.ExportSettings().FormulaGuard;
    } catch (const std::exception&) {
        // A value the file cannot mean leaves the guard on, as an export would refuse it.
        FFormulaGuardAtStart = true;
    }
    FormulaGuardCheck->setChecked(FFormulaGuardAtStart);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("マーケットプレイスのアドレス(&M):"), RootUrlEdit);
    form->addRow(QStringLiteral("画像サーバーのアドレス(&I):"), ImageRootUrlEdit);
    form->addRow(QStringLiteral("ページ間の待ち時間 (ミリ秒)(&P):"), PauseMsEdit);
    form->addRow(QStringLiteral("再取得までの待ち時間 (ミリ秒)(&R):"), RetryWaitMsEdit);
    form->addRow(QStringLiteral("接続できないときの待ち時間の上限 (秒)(&W):"), MaxWaitSecondsEdit);
    form->addRow(QStringLiteral("CSV の文字コード(&C):"), CsvEncodingCombo);
    form->addRow(QString(), FormulaGuardCheck);

    auto* note = new QLabel(
        QStringLiteral("空欄の項目は既定値を使います。変更は次に始める取得から使われます。"), this);
    note->setWordWrap(true);
    ProblemLabel = new QLabel(this);
    ProblemLabel->setObjectName(QStringLiteral("ProblemLabel"));
    ProblemLabel->setStyleSheet(QStringLiteral("color: #B00020;"));
    ProblemLabel->setWordWrap(true);
    ProblemLabel->hide();

    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    // OK goes to Accept rather than straight to QDialog::accept, so that the dialog can stay open
    // while a value is refused.
    connect(Buttons, &QDialogButtonBox::accepted, this, &TSettingsDialog::Accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(ProblemLabel);
    layout->addWidget(Buttons);
}

QString TSettingsDialog::Problems() const {
    QStringList problems;
    const struct {
        const QLineEdit* Edit;
        QString Caption;
    } addresses[] = {{RootUrlEdit, QStringLiteral("マーケットプレイスのアドレス")},
                     {ImageRootUrlEdit, QStringLiteral("画像サーバーのアドレス")}};
    for (const auto& address : addresses) {
        const QString text = address.Edit->text().trimmed();
        // Empty passes, as it selects the default; the same holds for the number fields below.
        if (text.isEmpty() || IsWebAddress(text)) continue;
        problems << QStringLiteral("%1「%2」は http:// か https:// で始まるアドレスではありません。")
                        .arg(address.Caption, text);
    }
    const struct {
        const QLineEdit* Edit;
        QString Caption;
    } pauses[] = {{PauseMsEdit, QStringLiteral("ページ間の待ち時間")},
                  {RetryWaitMsEdit, QStringLiteral("再取得までの待ち時間")}};
    for (const auto& pause : pauses) {
        const QString text = pause.Edit->text().trimmed();
        // The test asks whether parsing gave a value, not whether the value is nonzero, so 0 is
        // accepted.
        if (text.isEmpty() || ParseMilliseconds(text)) continue;
        problems << QStringLiteral("%1「%2」は 0 以上の整数（ミリ秒）ではありません。")
                        .arg(pause.Caption, text);
    }
    const QString maxWait = MaxWaitSecondsEdit->text().trimmed();
    if (!maxWait.isEmpty() && !ParseMaxWaitSeconds(maxWait)) {
        problems << QStringLiteral("接続できないときの待ち時間の上限「%1」は 1 から 86400 までの"
                                   "整数（秒）ではありません。")
                        .arg(maxWait);
    }
    // Joining an empty list gives an empty string, which Accept reads as permission to go on.
    return problems.join(u'\n');
}

QString TSettingsDialog::FollowingImageRoot(const QString& OldRoot, const QString& OldImageRoot,
                                           const QString& NewRoot) {
    if (OldRoot == NewRoot) return QString();
    if (OldImageRoot.startsWith(OldRoot)) return NewRoot + OldImageRoot.mid(OldRoot.size());
    const QUrl oldRoot(OldRoot), oldImages(OldImageRoot), newRoot(NewRoot);
    const auto server = [](const QUrl& Url) {
        return Url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    };
    if (server(oldImages) != server(oldRoot) || server(oldRoot) == server(newRoot)) return {};
    QUrl moved = oldImages;
    moved.setScheme(newRoot.scheme());
    moved.setHost(newRoot.host());
    moved.setPort(newRoot.port());
    return moved.toString();
}

void TSettingsDialog::OfferFollowingImageRoot() {
    // An image address the user has typed is left alone, and so is an untouched marketplace
    // address.
    if (!RootUrlEdit->isModified() || ImageRootUrlEdit->isModified()) return;
    const TAppOptions defaults;
    // FConfig still holds the old marketplace address here, because StoreInto has not run yet.
    // Defaults replace empty values so that whole addresses are compared.
    const QString followed = FollowingImageRoot(
        EffectiveRoot(FConfig.MarketplaceRootUrl, defaults.MarketplaceRootUrl),
        EffectiveRoot(ImageRootUrlEdit->text(), defaults.MarketplaceImageRootUrl),
        EffectiveRoot(RootUrlEdit->text(), defaults.MarketplaceRootUrl));
    if (followed.isEmpty()) return;
    const int answer = TMessageBox::Ask(
        this,
        QStringLiteral("マーケットプレイスのアドレスを変更しました。画像サーバーのアドレスも\n"
                       "%1\nに変更しますか？（今は %2）")
            .arg(followed, EffectiveRoot(ImageRootUrlEdit->text(), defaults.MarketplaceImageRootUrl)),
        {QStringLiteral("変更する"), QStringLiteral("変更しない")});
    if (answer != 0) return;
    ImageRootUrlEdit->setText(followed);
    // setText has just cleared the flag. Without setting it again, ApplyChanges would pass over
    // the moved image address.
    ImageRootUrlEdit->setModified(true);
}

void TSettingsDialog::Accept() {
    const QString problems = Problems();
    ProblemLabel->setText(problems);
    ProblemLabel->setVisible(!problems.isEmpty());
    if (!problems.isEmpty()) return;
    // This must come before StoreInto: it needs the old address in FConfig, and the image address
    // it may put into the edit has to be stored too.
    OfferFollowingImageRoot();
    StoreInto(FConfig);
    accept();
}

// Empty text is stored empty rather than as today's default, so the setting keeps following the
// program's default.
void TSettingsDialog::StoreInto(TConfig& Config) const {
    Config.MarketplaceRootUrl = AsRoot(RootUrlEdit->text().trimmed());
    Config.MarketplaceImageRootUrl = AsRoot(ImageRootUrlEdit->text().trimmed());
    Config.PauseMs = PauseMsEdit->text().trimmed();
    Config.RetryWaitMs = RetryWaitMsEdit->text().trimmed();
    Config.MaxWaitSeconds = MaxWaitSecondsEdit->text().trimmed();
    Config.CsvEncoding = CsvEncodingCombo->currentData().toString();
    // The states are compared, not the clicks: ticking the box and unticking it again leaves the
    // stored value as it was.
    if (FormulaGuardCheck->isChecked() != FFormulaGuardAtStart) {
        Config.CsvFormulaGuard = FormulaGuardCheck->isChecked() ? QStringLiteral("1")
                                                                : QStringLiteral("0");
    }
}

void TSettingsDialog::ApplyChanges(TAppOptions& Options) const {
    // FConfig holds the entered values by now; the edits' first state is kept in their
    // modified flags.
    const TAppOptions defaults;
    // The flag records editing, not a difference: text retyped to its old value still counts as
    // changed and replaces a command line value.
    const auto changed = [](const QLineEdit* Edit) { return Edit->isModified(); };
    if (changed(RootUrlEdit)) {
        Options.MarketplaceRootUrl = FConfig.MarketplaceRootUrl.isEmpty()
                                         ? defaults.MarketplaceRootUrl
                                         : FConfig.MarketplaceRootUrl;
    }
    if (changed(ImageRootUrlEdit)) {
        Options.MarketplaceImageRootUrl = FConfig.MarketplaceImageRootUrl.isEmpty()
                                              ? defaults.MarketplaceImageRootUrl
                                              : FConfig.MarketplaceImageRootUrl;
    }
    if (changed(PauseMsEdit)) {
        // Text that yields no number falls back to the default, which is how a field the user
        // emptied takes effect.
        Options.PauseMs = ParseMilliseconds(FConfig.PauseMs).value_or(defaults.PauseMs);
    }
    if (changed(RetryWaitMsEdit)) {
        Options.RetryWaitMs = ParseMilliseconds(FConfig.RetryWaitMs).value_or(defaults.RetryWaitMs);
    }
    if (changed(MaxWaitSecondsEdit)) {
        Options.MaxWaitMs = ParseMaxWaitSeconds(FConfig.MaxWaitSeconds).value_or(defaults.MaxWaitMs);
    }
}
