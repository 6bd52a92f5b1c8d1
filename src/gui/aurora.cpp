#include "gui/aurora.h"

#include "gui/theme.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QRadialGradient>
#include <QSizeF>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <future>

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

Aurora::~Aurora() = default; // waits for a first backdrop still being painted

void Aurora::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (const QImage* copy = backdrop())
        painter.drawImage(QPointF(0, 0), *copy);
    else
        paint_aurora(painter, size());
}

const QImage* Aurora::backdrop() {
    const qreal ratio = devicePixelRatioF();
    // A first made for a size the window no longer has (resized while it
    // was being made) is let go once done, rather than kept for good.
    if (first_.valid() && !first_for_.fits(size(), ratio) &&
        first_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        first_ = {};
    // The copy lands on whole device pixels; where the widget begins between
    // two (a scaling such as 150 % and an odd offset in the window), the
    // grain would move by a pixel, and the backdrop is painted in place.
    const QPointF at = QPointF(mapTo(window(), QPoint(0, 0))) * ratio;
    if (at != QPointF(std::floor(at.x()), std::floor(at.y())))
        return nullptr;
    if (!backdrop_.fits(size(), ratio)) {
        if (first_.valid() && first_for_.fits(size(), ratio))
            backdrop_.image = first_.get();
        else
            backdrop_.image = aurora_image(size(), ratio);
        backdrop_.size = size();
        backdrop_.ratio = ratio;
    }
    return backdrop_.image.isNull() ? nullptr : &backdrop_.image;
}

void Aurora::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The window gets its size while it is being shown; the first picture
    // is drawn a few milliseconds later, and its backdrop is made meanwhile.
    // Later sizes are painted at their first paint: a window being resized
    // paints at once.
    if (!first_.valid() && backdrop_.size.isEmpty() && !size().isEmpty()) {
        first_for_.size = size();
        first_for_.ratio = devicePixelRatioF();
        first_ = std::async(std::launch::async, aurora_image, first_for_.size, first_for_.ratio);
    }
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

QImage aurora_image(QSize size, qreal ratio) {
    // Beyond this many pixels (a window over several large screens) the
    // copy would cost more memory than the painting saves.
    constexpr qint64 MOST_PIXELS = 4096 * 4096;
    const QSize pixels = (QSizeF(size) * ratio).toSize();
    if (size.isEmpty() || pixels.isEmpty() || qint64(pixels.width()) * pixels.height() > MOST_PIXELS)
        return {};
    QImage image(pixels, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    paint_aurora(painter, size);
    return image;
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

const QImage& detail::noise_tile() {
    static const QImage tile = noise_image();
    return tile;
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
