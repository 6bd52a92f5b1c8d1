#include "app/stall_probe.h"

#include "mf_config.h"

#if MF_STALL_PROBE
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QInputEvent>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <string>

namespace mf::app {

namespace {

double now_ms() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) /
           1000.0;
}

class StallProbe : public QObject {
public:
    StallProbe(std::FILE* out, QObject* parent) : QObject(parent), out_(out) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
        last_ = now_ms();
        timer_.start();
    }
    ~StallProbe() override { std::fclose(out_); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::UpdateRequest:
            // A window repaints what changed; the tick after it tells when
            // that was done.
            if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
                drawn_ = true;
            [[fallthrough]];
        case QEvent::Expose:
        case QEvent::Paint:
            // A window drawn into memory before it is shown is not shown.
            if (watched->isWindowType() ||
                (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() &&
                 static_cast<QWidget*>(watched)->isVisible()))
                shown_ = true;
            break;
        case QEvent::KeyPress:
            note_input(static_cast<QInputEvent*>(event), "key");
            break;
        case QEvent::MouseButtonPress:
            note_input(static_cast<QInputEvent*>(event), "press");
            break;
        case QEvent::MouseButtonRelease:
            note_input(static_cast<QInputEvent*>(event), "release");
            break;
        default:
            break;
        }
        return false;
    }

private:
    // An input event travels from the window to the widget and up to its
    // parents; it is written once.
    void note_input(const QInputEvent* event, const char* kind) {
        const auto stamp = event->timestamp();
        const std::string k(kind);
        if (stamp == last_stamp_ && k == last_kind_)
            return;
        last_stamp_ = stamp;
        last_kind_ = k;
        std::fprintf(out_, "input %.3f %s\n", now_ms(), kind);
        std::fflush(out_);
    }

    void tick() {
        const double t = now_ms();
        // The timer's own period and the scheduler's jitter are not a stall;
        // every slice of work beyond them is written, the short ones too.
        if (t - last_ > LATE_MS) {
            std::fprintf(out_, "stall %.3f %.3f\n", last_, t - last_);
            std::fflush(out_);
        }
        if (drawn_) {
            drawn_ = false;
            std::fprintf(out_, "drawn %.3f\n", t);
            std::fflush(out_);
        }
        last_ = t;
        if (shown_ && !ready_) {
            ready_ = true;
            std::fprintf(out_, "ready %.3f\n", t);
            dump_widgets(t);
            std::fflush(out_);
        }
    }

    void dump_widgets(double t) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible())
                continue;
            const QList<QWidget*> all = top->findChildren<QWidget*>();
            for (QWidget* w : all) {
                if (auto* box = qobject_cast<QPlainTextEdit*>(w);
                    box && box->objectName() == QLatin1String("output"))
                    connect(box->document(), &QTextDocument::contentsChanged, this, [this] {
                        std::fprintf(out_, "changed %.3f\n", now_ms());
                        std::fflush(out_);
                    });
                if (!w->isVisible() || w->width() <= 0)
                    continue;
                const QString cls = QString::fromLatin1(w->metaObject()->className());
                QString text;
                if (const auto* b = qobject_cast<QAbstractButton*>(w))
                    text = b->text();
                else if (const auto* c = qobject_cast<QComboBox*>(w))
                    text = c->currentText();
                else if (!cls.endsWith(QLatin1String("ProfileCard")))
                    continue;
                const QPoint at = w->mapToGlobal(QPoint(0, 0));
                std::fprintf(out_, "widget %.3f %d %d %d %d %s %s\n", t, at.x(), at.y(), w->width(),
                             w->height(), cls.toUtf8().constData(), text.simplified().toUtf8().constData());
            }
        }
    }

    static constexpr double LATE_MS = 2.0;
    std::FILE* out_;
    QTimer timer_;
    double last_ = 0;
    bool shown_ = false;
    bool drawn_ = false;
    bool ready_ = false;
    quint64 last_stamp_ = 0;
    std::string last_kind_;
};

} // namespace

void install_stall_probe(QApplication& app) {
    const QByteArray path = qgetenv("MF_STALL_PROBE");
    if (path.isEmpty())
        return;
    std::FILE* out = std::fopen(path.constData(), "a");
    if (!out)
        return;
    app.installEventFilter(new StallProbe(out, &app));
}

} // namespace mf::app

#else

void mf::app::install_stall_probe(QApplication&) {}

#endif
