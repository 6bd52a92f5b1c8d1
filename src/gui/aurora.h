#pragma once
// The light behind the glass: the painted backdrop, the coloured halo and
// the neon line under the header.
#include <QImage>
#include <QString>
#include <QWidget>

#include <future>
#include <vector>

class QFrame;
class QPainter;

namespace mf::gui {

// Fills the whole window behind the panels: a dark base, purple light from
// the top left, cyan light from the bottom right and faint white specks.
// The backdrop is painted once for each size and copied where the panels
// need it again; the first one, while the window is being shown, in another
// thread.
class Aurora : public QWidget {
    Q_OBJECT
public:
    explicit Aurora(QWidget* parent = nullptr);
    ~Aurora() override;

signals:
    void resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The backdrop to copy from, made when the size changed; nothing where
    // it is painted in place.
    const QImage* backdrop();

    struct Made {
        QImage image; // null when the backdrop is painted directly
        QSize size;
        qreal ratio = 0;
        bool fits(QSize s, qreal r) const { return size == s && ratio == r; }
    };
    Made backdrop_;
    std::future<QImage> first_;
    Made first_for_; // the size and ratio the first is made for
};

// The backdrop for a surface of `size`; paintEvent draws with it.
void paint_aurora(QPainter& painter, QSize size);

// The backdrop of `size` at `ratio` device pixels to a pixel, painted into an
// opaque image as paint_aurora paints it; any thread may make it. A null
// image for an empty size, and for one too large to keep (it is painted
// directly then).
QImage aurora_image(QSize size, qreal ratio);

// One speck of the noise tile: its place, the random byte that chose it and
// its alpha (0 when the byte only just passed the threshold).
struct NoiseSpeck {
    int x;
    int y;
    int v;
    int alpha;
};
// The specks of a tile, row by row. The sequence is fixed, so every run and
// every machine draws the same grain.
namespace detail {
std::vector<NoiseSpeck> noise_specks(int size = 96, int strength = 8);
QImage noise_image(int size = 96, int strength = 8);
// The shared 96 x 96 tile, made on first use, in any thread.
const QImage& noise_tile();
} // namespace detail

// Puts a soft halo of `color` (NEON_A when empty) around `w`, replacing any
// earlier effect, and returns `w` so the call can wrap the widget's creation.
// The halo is painted inside the parent only: a parent that fits tightly
// around the widget cuts it off.
namespace detail {
QWidget* glow(QWidget* w, const QString& color, qreal blur, int alpha);
} // namespace detail
template <class W> W* glow(W* w, const QString& color = {}, qreal blur = 26, int alpha = 150) {
    detail::glow(w, color, blur, alpha);
    return w;
}

// The thin purple-to-cyan line; the sheet draws it.
QFrame* rule(int height = 2);

} // namespace mf::gui
