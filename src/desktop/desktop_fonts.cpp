/*
 * Builds fonts from an ordered list of families: the named face comes first, and Qt falls back
 * along the list when a face is missing.
 */
#include "desktop/desktop_fonts.h"

#include <QStringList>

namespace {

QFont WithFallbacks(const QString& Family) {
    QFont font;
    font.setFamilies({Family, QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK JP"),
                      QStringLiteral("sans-serif")});
    return font;
}

}  // namespace

QFont TahomaFont(int Points) {
    QFont font = WithFallbacks(QStringLiteral("Tahoma"));
    font.setPointSize(Points);
    return font;
}

QFont SansSerifPixelFont(int Pixels) {
    QFont font = WithFallbacks(QStringLiteral("MS Sans Serif"));
    // Sized in pixels, so unlike a point size it does not follow the screen's resolution setting.
    font.setPixelSize(Pixels);
    return font;
}
