// Saves generation after generation until it is killed; acknowledges each
// finished save on standard output.
//
//   store_crash_child <gen>          load, save, again
//   store_crash_child merge <gen>    before each save another writer renames
//                                    a changed data.json into place, so that
//                                    every save merges
//   store_crash_child term           hands one save to a Writer whose rename
//                                    is slow, says "writing", and waits for
//                                    SIGTERM or SIGHUP
#include "core/doc_schema.h"
#include "core/platform/platform.h"
#include "core/store.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

void ack(long long gen) {
    std::printf("ack %lld\n", gen);
    std::fflush(stdout);
}

mf::Json& profile(mf::Json& doc, const std::string& id) {
    for (mf::Json& p : doc["profiles"])
        if (p["id"] == id)
            return p;
    doc["profiles"].push_back({{"id", id}, {"fullName", "-1"}});
    return doc["profiles"].back();
}

// Another writer (a sync client): data.json read, "o" set to `gen`, written
// to a file of its own and renamed into place.
void outside_write(long long gen) {
    const mf::platform::Path data = mf::store::data_path();
    mf::Json doc;
    {
        std::ifstream in(data, std::ios::binary);
        doc = mf::Json::parse(in, nullptr, false);
    }
    if (doc.is_discarded() || !doc.is_object())
        std::exit(3);
    profile(doc, "o")["fullName"] = std::to_string(gen);
    const mf::platform::Path tmp = data.parent_path() / "outside.part";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << doc.dump(2);
    }
    std::filesystem::rename(tmp, data);
}

int merges(long long gen) {
    // Loaded as the window loads it: the store keeps what it read to merge against.
    mf::Json held = mf::store::load_snapshot().whole();
    if (held["profiles"].empty()) {
        profile(held, "p")["fullName"] = "-1";
        profile(held, "o")["fullName"] = "-1";
        mf::store::save_doc(mf::document::Snapshot::of(mf::doc_schema::normalize_doc(held)));
    }
    for (;; ++gen) {
        outside_write(gen);
        profile(held, "p")["fullName"] = std::to_string(gen);
        // In the form the file holds, as the window's own Document is.
        const mf::store::Saved saved =
            mf::store::save_doc(mf::document::Snapshot::of(mf::doc_schema::normalize_doc(held)));
        if (!saved.merged)
            return 4;
        held = saved.doc.whole();
        ack(gen);
    }
}

// The real file system, with the rename onto data.json slowed down.
class SlowRename final : public mf::platform::FileSystem {
public:
    mf::platform::FileSystem& real = mf::platform::real_file_system();
    std::string read_file(const mf::platform::Path& p, std::uint64_t limit, std::uint64_t& size) override {
        return real.read_file(p, limit, size);
    }
    std::uint64_t file_size(const mf::platform::Path& p) override { return real.file_size(p); }
    bool exists(const mf::platform::Path& p) override { return real.exists(p); }
    std::filesystem::file_time_type modified(const mf::platform::Path& p) override {
        return real.modified(p);
    }
    bool is_file(const mf::platform::Path& p) override { return real.is_file(p); }
    void make_dirs(const mf::platform::Path& p) override { real.make_dirs(p); }
    void write_flushed(const mf::platform::Path& p, std::string_view bytes,
                       const mf::platform::Path& like) override {
        real.write_flushed(p, bytes, like);
    }
    mf::platform::Path link_target(const mf::platform::Path& p) override { return real.link_target(p); }
    void replace(const mf::platform::Path& from, const mf::platform::Path& to) override {
        if (to.filename() == "data.json") {
            std::printf("writing\n");
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
        }
        real.replace(from, to);
    }
    void remove(const mf::platform::Path& p) override { real.remove(p); }
    std::vector<std::string> list(const mf::platform::Path& folder, std::string_view prefix,
                                  std::string_view suffix) override {
        return real.list(folder, prefix, suffix);
    }
    mf::platform::InstanceLock lock_file(const mf::platform::Path& p) override { return real.lock_file(p); }
    bool lock_held(const mf::platform::Path& p) override { return real.lock_held(p); }
};

int termination(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    mf::store::finish_writes_on_termination([&app] { app.quit(); });
    mf::Json doc = mf::store::load_doc();
    profile(doc, "p")["fullName"] = "pending";
    SlowRename slow;
    mf::store::Writer writer;
    mf::platform::set_file_system(&slow);
    writer.put(mf::document::Snapshot::of(doc), mf::store::Backups::Rotate, 1);
    app.exec();
    // Reached only when no signal came: the test waits for the signal.
    return 5;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "term") == 0)
        return termination(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "merge") == 0)
        return merges(argc > 2 ? std::stoll(argv[2]) : 0);
    long long gen = argc > 1 ? std::stoll(argv[1]) : 0;
    for (;; ++gen) {
        mf::Json doc = mf::store::load_doc();
        doc["profiles"] = mf::Json::array({{{"id", "p"}, {"fullName", std::to_string(gen)}}});
        mf::store::save_doc(doc);
        ack(gen);
    }
}
