/*
 * Asks what to do with unsaved shops, through a message box or a hook that stands in for it. Ask
 * builds the text before it looks for a hook, so both get the same wording.
 */
#include "desktop/discard_question.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "crawler/collection_resume.h"

namespace {

// A local static is built at first use, so a hook can be set at any point of start-up. It is
// shared by the whole process and has no lock.
TDiscardQuestion::THook& Hook() {
    static TDiscardQuestion::THook hook;
    return hook;
}

}  // namespace

QString TDiscardQuestion::Text(int Shops, const QString& What) {
    return QStringLiteral(
               "取得したショップ情報 %1 件はファイルに保存されていません。\n"
               "%2と、これらのショップ情報は失われます。")
        .arg(GroupedNumber(Shops), What);
}

TDiscardAnswer TDiscardQuestion::Ask(QWidget* Parent, int Shops, const QString& What) {
    const QString text = Text(Shops, What);
    if (Hook()) return Hook()(text);
    QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), text,
                    QMessageBox::NoButton, Parent);
    QPushButton* save =
        box.addButton(QStringLiteral("ファイルに保存する(&Y)"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("破棄する(&D)"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save) return TDiscardAnswer::Save;
    if (box.clickedButton() == discard) return TDiscardAnswer::Discard;
    // Escape and closing the box end here too: without an explicit choice, nothing is lost.
    return TDiscardAnswer::Cancel;
}

// Keep the returned hook and pass it back in to undo a temporary replacement.
TDiscardQuestion::THook TDiscardQuestion::SetHook(THook NewHook) {
    THook previous = std::move(Hook());
    Hook() = std::move(NewHook);
    return previous;
}
