// Draws the program's pictures into a folder (normally the repository's
// `assets`): the combo box chevron, the check mark, the header logo and the
// window icon. The pictures are kept as code so they can be redrawn when the
// palette changes: `ninja mf_redraw_assets`.
#include "gui/theme.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::Literals::StringLiterals;
namespace theme = mf::theme;

namespace {

QImage blank(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

void stroke_polyline(QPainter& p, const std::vector<QPointF>& pts, const QColor& color, qreal width) {
    QPainterPath path(pts.front());
    for (std::size_t i = 1; i < pts.size(); ++i)
        path.lineTo(pts[i]);
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// A thin downward chevron in the dim ink, shown at 12 x 12 in combo boxes.
QImage chevron() {
    QImage img = blank(12, 12);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    stroke_polyline(p, {{2.5, 4.25}, {6.0, 7.75}, {9.5, 4.25}}, QColor(theme::INK_DIM), 1.6);
    return img;
}

// White tick for the 16 px check box; its 1 px border leaves 14 x 14 inside.
QImage check() {
    QImage img = blank(14, 14);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    stroke_polyline(p, {{3.0, 7.3}, {5.8, 10.0}, {11.0, 4.0}}, QColor(theme::ACCENT_INK), 2.0);
    return img;
}

// The mark: a glass tile lit purple to cyan, holding two linked rings, two
// people on one stream. Strokes thicken at small sizes so 16 px still reads.
QImage mark(int size) {
    QImage img = blank(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    const qreal inset = std::max(0.5, s * 0.03);
    const QRectF tile(inset, inset, s - 2 * inset, s - 2 * inset);
    const qreal radius = s * 0.24;

    QLinearGradient fill(tile.topLeft(), tile.bottomRight());
    fill.setColorAt(0, QColor(theme::ACCENT_BTN_TOP));
    fill.setColorAt(1, QColor(theme::ACCENT_BTN_BOTTOM));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(tile, radius, radius);

    // A dark veil over the lower half keeps the tile from looking flat.
    QLinearGradient veil(tile.topLeft(), tile.bottomLeft());
    veil.setColorAt(0, QColor(255, 255, 255, 46));
    veil.setColorAt(0.5, QColor(255, 255, 255, 0));
    veil.setColorAt(1, QColor(6, 5, 13, 70));
    p.setBrush(veil);
    p.drawRoundedRect(tile, radius, radius);

    QLinearGradient edge(tile.topLeft(), tile.bottomRight());
    edge.setColorAt(0, QColor(theme::ACCENT_HI));
    edge.setColorAt(1, QColor(theme::NEON_B));
    const qreal edge_w = std::max(1.0, s * 0.025);
    p.setPen(QPen(QBrush(edge), edge_w));
    p.setBrush(Qt::NoBrush);
    const qreal half = edge_w / 2;
    p.drawRoundedRect(tile.adjusted(half, half, -half, -half), radius - half, radius - half);

    const qreal ring_w = std::max(1.6, s * (size <= 24 ? 0.1 : 0.075));
    const qreal r = s * 0.2;
    const QPointF left(s * 0.385, s * 0.5);
    const QPointF right(s * 0.615, s * 0.5);
    p.setPen(QPen(QColor(theme::ACCENT_INK), ring_w));
    p.drawEllipse(left, r, r);
    p.setPen(QPen(QColor(0xc8, 0xfb, 0xf6), ring_w)); // NEON_B, lifted towards white
    p.drawEllipse(right, r, r);
    // Redraw the upper crossing of the left ring so the rings interlock.
    p.save();
    p.setClipRect(QRectF(s * 0.44, 0, s * 0.12, s * 0.5));
    p.setPen(QPen(QColor(theme::ACCENT_INK), ring_w));
    p.drawEllipse(left, r, r);
    p.restore();
    return img;
}

bool save_png(const QImage& img, const QString& path) {
    if (img.save(path, "PNG"))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

// Windows icons hold several sizes; every entry here is a PNG, which Windows
// has read since Vista. Qt's own writer stores one size only.
bool save_ico(const std::vector<int>& sizes, const QString& path) {
    std::vector<QByteArray> pngs;
    for (int size : sizes) {
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        mark(size).save(&buf, "PNG");
        pngs.push_back(bytes);
    }
    QByteArray out;
    auto u16 = [&out](int v) {
        out.append(char(v & 0xff));
        out.append(char((v >> 8) & 0xff));
    };
    auto u32 = [&out](qint64 v) {
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xff));
    };
    u16(0);
    u16(1); // icon
    u16(int(sizes.size()));
    qint64 offset = 6 + 16 * qint64(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const int size = sizes[i];
        out.append(char(size >= 256 ? 0 : size)); // 0 means 256
        out.append(char(size >= 256 ? 0 : size));
        out.append(char(0)); // no palette
        out.append(char(0));
        u16(1);  // planes
        u16(32); // bits per pixel
        u32(pngs[i].size());
        u32(offset);
        offset += pngs[i].size();
    }
    for (const QByteArray& png : pngs)
        out.append(png);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Every picture on the window's ground, magnified where it is small, to
// look at before committing a redraw.
QImage preview() {
    QImage sheet(720, 300, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(theme::BG_DEEP));
    QPainter p(&sheet);
    auto big = [](const QImage& img, int factor) {
        return img.scaled(img.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    };
    p.fillRect(QRect(20, 20, 96, 96), QColor(theme::INSET));
    p.drawImage(20, 20, big(chevron(), 8));
    p.fillRect(QRect(136, 20, 112, 112), QColor(theme::ACCENT_BTN_TOP));
    p.drawImage(136, 20, big(check(), 8));
    p.drawImage(268, 20, mark(128));
    p.drawImage(416, 20, mark(26));
    int x = 416;
    for (int size : {16, 24, 32, 48}) {
        p.drawImage(x, 70, mark(size));
        x += size + 10;
    }
    p.drawImage(20, 160, big(mark(16), 8));
    p.drawImage(160, 160, big(mark(24), 5));
    p.fillRect(QRect(300, 160, 12, 12), QColor(theme::INSET));
    p.drawImage(300, 160, chevron());
    p.fillRect(QRect(330, 160, 16, 16), QColor(theme::ACCENT_BTN_TOP));
    p.drawImage(331, 161, check());
    return sheet;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && QByteArray(argv[1]) == "--preview")
        return save_png(preview(), QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <assets folder> | --preview <file.png>\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    bool ok = save_png(chevron(), dir.filePath(u"chevron.png"_s));
    ok = save_png(check(), dir.filePath(u"check.png"_s)) && ok;
    // The header shows the logo 26 px high; 128 px leaves room for any scale.
    ok = save_png(mark(128), dir.filePath(u"logo.png"_s)) && ok;
    ok = save_ico({16, 20, 24, 32, 40, 48, 64, 256}, dir.filePath(u"app.ico"_s)) && ok;
    return ok ? 0 : 1;
}
