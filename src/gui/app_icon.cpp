#include "gui/app_icon.h"

#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QtEndian>

#include <future>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace mf::gui {

namespace {

// Window icons bigger than this are left to the full icon: a title bar and a
// task bar ask for far smaller ones, and the biggest image costs the most.
constexpr int LISTED_MAX = 64;

struct IcoImage {
    QSize size;
    qint64 offset = 0;
    qint64 length = 0;
};

// The images listed in an .ico file's directory, when every one is a PNG.
std::optional<std::vector<IcoImage>> png_directory(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = f.read(6);
    if (head.size() != 6 || qFromLittleEndian<quint16>(head.constData()) != 0 ||
        qFromLittleEndian<quint16>(head.constData() + 2) != 1)
        return std::nullopt;
    const int count = qFromLittleEndian<quint16>(head.constData() + 4);
    const QByteArray dir = f.read(16LL * count);
    if (count == 0 || dir.size() != 16 * count)
        return std::nullopt;
    std::vector<IcoImage> out;
    for (int i = 0; i < count; ++i) {
        const char* e = dir.constData() + 16 * i;
        const int w = static_cast<unsigned char>(e[0]);
        const int h = static_cast<unsigned char>(e[1]);
        IcoImage img{QSize(w == 0 ? 256 : w, h == 0 ? 256 : h), qFromLittleEndian<quint32>(e + 12),
                     qFromLittleEndian<quint32>(e + 8)};
        if (!f.seek(img.offset) || f.read(8) != QByteArray("\x89PNG\r\n\x1a\n", 8) ||
            img.offset + img.length > f.size())
            return std::nullopt;
        out.push_back(img);
    }
    return out;
}

bool listed(const QSize& size) {
    return size.width() <= LISTED_MAX && size.height() <= LISTED_MAX;
}

// The listed images of the file, decoded; a null image where one could not be.
std::vector<QImage> decode_listed(const QString& file, const std::vector<IcoImage>& images) {
    std::vector<QImage> out(images.size());
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (std::size_t i = 0; i < images.size(); ++i)
        if (listed(images[i].size) && f.seek(images[i].offset))
            out[i] = QImage::fromData(f.read(images[i].length), "PNG");
    return out;
}

class IcoIconEngine final : public QIconEngine {
public:
    IcoIconEngine(QString file, std::vector<IcoImage> images)
        : file_(std::move(file)), images_(std::move(images)), decoded_(images_.size()) {
        // A window asks for the listed sizes when it is first shown; they
        // are decoded in another thread from now on.
        try {
            listed_ = std::async(std::launch::async, decode_listed, file_, images_).share();
        } catch (const std::system_error&) {
            // no thread to spare: each is decoded when first asked for
        }
    }

    QIconEngine* clone() const override { return new IcoIconEngine(*this); }
    QString key() const override { return u"mf_ico"_s; }
    bool isNull() override { return images_.empty(); }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        if (mode != QIcon::Normal)
            return full().availableSizes(mode, state);
        QList<QSize> sizes;
        for (const IcoImage& img : images_)
            if (listed(img.size))
                sizes << img.size;
        return sizes;
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (mode != QIcon::Normal)
            return full().actualSize(size, mode, state);
        const QSize have = images_[best(size)].size;
        return have.width() <= size.width() && have.height() <= size.height()
                   ? have
                   : have.scaled(size, Qt::KeepAspectRatio);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (mode != QIcon::Normal)
            return full().pixmap(size, mode, state);
        const std::size_t at = best(size);
        if (decoded_[at].isNull()) {
            if (listed_.valid() && listed(images_[at].size))
                decoded_[at] = QPixmap::fromImage(listed_.get()[at]);
            QFile f(file_);
            if (decoded_[at].isNull() && f.open(QIODevice::ReadOnly) && f.seek(images_[at].offset))
                decoded_[at] = QPixmap::fromImage(QImage::fromData(f.read(images_[at].length), "PNG"));
            if (decoded_[at].isNull())
                return full().pixmap(size, mode, state);
        }
        const QSize want = actualSize(size, mode, state);
        const QPixmap& pm = decoded_[at];
        return pm.size() == want ? pm : pm.scaled(want, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pm = pixmap(rect.size() * ratio, mode, state);
        pm.setDevicePixelRatio(ratio);
        const QSize shown = pm.deviceIndependentSize().toSize();
        painter->drawPixmap(QRect(rect.topLeft() + QPoint((rect.width() - shown.width()) / 2,
                                                          (rect.height() - shown.height()) / 2),
                                  shown),
                            pm);
    }

private:
    // The smallest image at least as big as `size`, else the biggest.
    std::size_t best(const QSize& size) const {
        std::optional<std::size_t> fit;
        std::size_t biggest = 0;
        for (std::size_t i = 0; i < images_.size(); ++i) {
            const QSize s = images_[i].size;
            if (s.width() * s.height() > images_[biggest].size.width() * images_[biggest].size.height())
                biggest = i;
            if (s.width() >= size.width() && s.height() >= size.height() &&
                (!fit || s.width() * s.height() < images_[*fit].size.width() * images_[*fit].size.height()))
                fit = i;
        }
        return fit.value_or(biggest);
    }

    // Other modes (a disabled look) come from the whole icon, read once.
    QIcon& full() {
        if (!full_)
            full_ = std::make_shared<QIcon>(file_);
        return *full_;
    }

    QString file_;
    std::vector<IcoImage> images_;
    std::vector<QPixmap> decoded_;
    std::shared_future<std::vector<QImage>> listed_;
    std::shared_ptr<QIcon> full_;
};

} // namespace

QIcon app_icon(const QString& file) {
    if (auto images = png_directory(file))
        return QIcon(new IcoIconEngine(file, std::move(*images)));
    return QIcon(file);
}

} // namespace mf::gui
