// Draws the program's own icons as PNG files. Not part of the build: the PNGs it writes are
// kept in this folder and shipped as Qt resources. Re-run after changing a picture:
//   g++ -std=c++20 -fPIC draw_icons.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw_icons
//   QT_QPA_PLATFORM=offscreen /tmp/draw_icons <this folder>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace {

// Every picture is drawn on a 32 x 32 design grid and scaled to the output size.
using TPicture = std::function<void(QPainter&)>;

void DrawFetch(QPainter& p) {
    // A globe with a downward arrow: pages come down from the web.
    p.setPen(QPen(QColor(0x1f, 0x5f, 0xa8), 1.6));
    p.setBrush(QColor(0x8e, 0xc5, 0xf0));
    p.drawEllipse(QRectF(2, 2, 22, 22));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(8, 2, 10, 22));
    p.drawLine(QPointF(2, 13), QPointF(24, 13));
    p.drawLine(QPointF(13, 2), QPointF(13, 24));
    p.drawLine(QPointF(4.5, 7.5), QPointF(21.5, 7.5));
    p.drawLine(QPointF(4.5, 18.5), QPointF(21.5, 18.5));
    QPainterPath arrow;
    arrow.moveTo(20, 14);
    arrow.lineTo(26, 14);
    arrow.lineTo(26, 22);
    arrow.lineTo(30.5, 22);
    arrow.lineTo(23, 30.5);
    arrow.lineTo(15.5, 22);
    arrow.lineTo(20, 22);
    arrow.closeSubpath();
    p.setPen(QPen(QColor(0x1b, 0x6b, 0x1b), 1.2));
    p.setBrush(QColor(0x3c, 0xb3, 0x3c));
    p.drawPath(arrow);
}

void DrawSave(QPainter& p) {
    // A disk: body, metal shutter and label.
    QPainterPath body;
    body.moveTo(3, 3);
    body.lineTo(25, 3);
    body.lineTo(29, 7);
    body.lineTo(29, 29);
    body.lineTo(3, 29);
    body.closeSubpath();
    p.setPen(QPen(QColor(0x1d, 0x3f, 0x6e), 1.4));
    p.setBrush(QColor(0x3a, 0x6e, 0xb5));
    p.drawPath(body);
    p.setBrush(QColor(0xd8, 0xdd, 0xe3));
    p.drawRect(QRectF(8, 3, 15, 9));
    p.setBrush(QColor(0x3a, 0x6e, 0xb5));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(18, 4.5, 3, 6));
    p.setPen(QPen(QColor(0x1d, 0x3f, 0x6e), 1.2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(7, 16, 18, 11));
    p.setPen(QPen(QColor(0x9a, 0xa4, 0xb0), 1.2));
    p.drawLine(QPointF(9.5, 19.5), QPointF(22.5, 19.5));
    p.drawLine(QPointF(9.5, 23), QPointF(22.5, 23));
}

void DrawCancel(QPainter& p) {
    // A red disc with a white cross.
    p.setPen(QPen(QColor(0x8e, 0x1b, 0x1b), 1.4));
    p.setBrush(QColor(0xd9, 0x3a, 0x3a));
    p.drawEllipse(QRectF(3, 3, 26, 26));
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(11, 11), QPointF(21, 21));
    p.drawLine(QPointF(21, 11), QPointF(11, 21));
}

void DrawOk(QPainter& p) {
    // A green tick, for the OK buttons.
    p.setPen(QPen(QColor(0x2e, 0x9e, 0x2e), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(6, 17), QPointF(13, 24), QPointF(26, 8)}));
}

void DrawCheckList(QPainter& p) {
    // A clipboard with ticked lines.
    p.setPen(QPen(QColor(0x6b, 0x4a, 0x22), 1.4));
    p.setBrush(QColor(0xc8, 0x93, 0x52));
    p.drawRoundedRect(QRectF(4, 3, 24, 27), 2.5, 2.5);
    p.setPen(QPen(QColor(0x8a, 0x8a, 0x8a), 1.0));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(7, 7, 18, 20.5));
    p.setBrush(QColor(0x9b, 0xa3, 0xad));
    p.setPen(QPen(QColor(0x55, 0x5c, 0x66), 1.0));
    p.drawRoundedRect(QRectF(11, 1.5, 10, 5), 1.5, 1.5);
    for (int row = 0; row < 3; ++row) {
        const qreal y = 12 + row * 5.5;
        p.setPen(QPen(QColor(0x2e, 0x9e, 0x2e), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(9, y), QPointF(10.5, y + 1.6), QPointF(13.2, y - 1.6)}));
        p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1.4));
        p.drawLine(QPointF(15, y), QPointF(23, y));
    }
}

void DrawProgram(QPainter& p) {
    // A shop front with an awning, seen through a magnifier: the program looks up shops.
    p.setPen(QPen(QColor(0x4a, 0x3a, 0x2a), 1.0));
    p.setBrush(QColor(0xf4, 0xe9, 0xd4));
    p.drawRect(QRectF(3, 11, 20, 17));
    for (int stripe = 0; stripe < 5; ++stripe) {
        p.setBrush(stripe % 2 == 0 ? QColor(0xd9, 0x3a, 0x3a) : QColor(Qt::white));
        p.drawRect(QRectF(2 + stripe * 4.4, 5, 4.4, 6));
    }
    p.setBrush(QColor(0x8e, 0xc5, 0xf0));
    p.drawRect(QRectF(5.5, 14, 7, 6));
    p.setBrush(QColor(0x8b, 0x5a, 0x2b));
    p.drawRect(QRectF(15, 16, 5, 12));
    p.setPen(QPen(QColor(0x33, 0x33, 0x33), 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(25.5, 25.5), QPointF(30, 30));
    p.setPen(QPen(QColor(0x33, 0x33, 0x33), 2.0));
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawEllipse(QRectF(15, 15, 12, 12));
}

void Write(const QString& Folder, const QString& Name, int Size, const TPicture& Picture) {
    QImage image(Size, Size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(Size / 32.0, Size / 32.0);
    Picture(painter);
    painter.end();
    image.save(QDir(Folder).filePath(Name));
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const std::pair<const char*, TPicture> pictures[] = {
        {"fetch", DrawFetch},         {"save", DrawSave}, {"cancel", DrawCancel},
        {"checklist", DrawCheckList}, {"ok", DrawOk},
    };
    for (const auto& [name, picture] : pictures) {
        Write(folder, QStringLiteral("%1.png").arg(QLatin1String(name)), 32, picture);
        Write(folder, QStringLiteral("%1@2x.png").arg(QLatin1String(name)), 64, picture);
    }
    Write(folder, QStringLiteral("vantrel.png"), 256, DrawProgram);
    Write(folder, QStringLiteral("vantrel-64.png"), 64, DrawProgram);
    return 0;
}
