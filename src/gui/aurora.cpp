#include "gui/aurora.h"

#include "gui/theme.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cstdint>

using namespace Qt::Literals::StringLiterals;

namespace mf::gui {

namespace {
QColor with_alpha(QLatin1StringView name, int alpha) {
    QColor c(name);
    c.setAlpha(alpha);
    return c;
}
} // namespace

Aurora::Aurora(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted here; a filled background would only be covered.
    setAutoFillBackground(false);
}

void Aurora::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint_aurora(painter, size());
}

void Aurora::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    emit resized();
}

void paint_aurora(QPainter& painter, QSize size) {
    const int w = size.width();
    const int h = size.height();
    if (w <= 0 || h <= 0)
        return; // nothing to cover, and a gradient of radius 0 has no meaning
    const qreal m = std::max(w, h);
    const QRect all(0, 0, w, h);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(all, QColor(theme::BG_DEEP));

    // Centres just outside the edges, so the light seems to come from
    // beyond the window; centres and radii scale with it.
    QRadialGradient purple(QPointF(0.14 * w, -0.1 * h), 0.85 * m);
    purple.setColorAt(0, with_alpha(theme::NEON_A, 64));
    purple.setColorAt(1, with_alpha(theme::NEON_A, 0));
    painter.fillRect(all, purple);

    QRadialGradient cyan(QPointF(0.95 * w, 1.08 * h), 0.8 * m);
    cyan.setColorAt(0, with_alpha(theme::NEON_B, 46));
    cyan.setColorAt(1, with_alpha(theme::NEON_B, 0));
    painter.fillRect(all, cyan);

    painter.fillRect(all, QBrush(detail::noise_tile()));
}

std::vector<NoiseSpeck> detail::noise_specks(int size, int strength) {
    std::vector<NoiseSpeck> specks;
    std::uint64_t s = 20260904;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            s = (s * 1103515245u + 12345u) & 0x7fffffffu;
            const int v = static_cast<int>((s >> 16) & 255u);
            if (v > 242)
                specks.push_back({x, y, v, strength * (v - 242) / 13});
        }
    }
    return specks;
}

QImage detail::noise_image(int size, int strength) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    for (const NoiseSpeck& sp : noise_specks(size, strength))
        img.setPixelColor(sp.x, sp.y, QColor(255, 255, 255, sp.alpha));
    return img;
}

const QPixmap& detail::noise_tile() {
    // Kept for the life of the process; a static QPixmap would be destroyed
    // after the application, which Qt does not allow.
    static const QPixmap* tile = new QPixmap(QPixmap::fromImage(noise_image()));
    return *tile;
}

QWidget* detail::glow(QWidget* w, const QString& color, qreal blur, int alpha) {
    QColor c = color.isEmpty() ? QColor(theme::NEON_A) : QColor::fromString(color);
    c.setAlpha(alpha);
    auto* effect = new QGraphicsDropShadowEffect(w);
    effect->setColor(c);
    effect->setBlurRadius(blur);
    effect->setOffset(0, 0);
    w->setGraphicsEffect(effect); // deletes the earlier effect
    return w;
}

QFrame* rule(int height) {
    auto* f = new QFrame;
    f->setProperty("cls", u"rule"_s);
    f->setFixedHeight(height);
    return f;
}

} // namespace mf::gui
