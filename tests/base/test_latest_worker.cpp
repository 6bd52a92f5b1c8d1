#include "base/latest_worker.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A job that holds the worker until it is let go.
struct Gate {
    std::mutex lock;
    std::condition_variable cv;
    bool entered = false;
    bool open = false;

    void hold() {
        std::unique_lock<std::mutex> l(lock);
        entered = true;
        cv.notify_all();
        cv.wait(l, [this] { return open; });
    }
    void wait_entered() {
        std::unique_lock<std::mutex> l(lock);
        cv.wait(l, [this] { return entered; });
    }
    void let_go() {
        const std::lock_guard<std::mutex> l(lock);
        open = true;
        cv.notify_all();
    }
};

} // namespace

class TestLatestWorker : public QObject {
    Q_OBJECT
private slots:
    void runs_the_newest_waiting_job();
    void ends_after_the_running_job();
    void jobs_run_away_from_the_giver();
};

void TestLatestWorker::runs_the_newest_waiting_job() {
    Gate gate;
    std::vector<std::string> ran; // written by the worker, read after wait_idle
    mf::LatestWorker worker;
    worker.post([&] {
        gate.hold();
        ran.push_back("first");
    });
    gate.wait_entered();
    for (const char* name : {"second", "third", "fourth"})
        worker.post([&ran, name] { ran.push_back(name); });
    gate.let_go();
    worker.wait_idle();
    QCOMPARE(ran, (std::vector<std::string>{"first", "fourth"}));
    // Idle again, it takes the next job as before.
    worker.post([&] { ran.push_back("fifth"); });
    worker.wait_idle();
    QCOMPARE(ran.back(), std::string("fifth"));
}

void TestLatestWorker::ends_after_the_running_job() {
    Gate gate;
    std::atomic<bool> first_done{false};
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> watch = held;
    std::thread opener;
    {
        mf::LatestWorker worker;
        worker.post([&] {
            gate.hold();
            first_done = true;
        });
        gate.wait_entered();
        worker.post([held = std::move(held)] { (void)held; });
        // Let go while the worker is being ended (or just before).
        opener = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            gate.let_go();
        });
    } // waits for the running job
    opener.join();
    QVERIFY(first_done);
    // Run or dropped, the waiting job and what it holds are gone.
    QVERIFY(watch.expired());
}

void TestLatestWorker::jobs_run_away_from_the_giver() {
    mf::LatestWorker worker;
    std::thread::id ran_in;
    worker.post([&] { ran_in = std::this_thread::get_id(); });
    worker.wait_idle();
    QVERIFY(ran_in != std::thread::id());
    QVERIFY(ran_in != std::this_thread::get_id());
}

QTEST_APPLESS_MAIN(TestLatestWorker)
#include "test_latest_worker.moc"
