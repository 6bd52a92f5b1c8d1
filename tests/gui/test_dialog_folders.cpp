// Where the file dialogs start: the documents folder at first, then the
// folder last chosen for each kind, kept in the settings of data.json.
#include "window_fixture.h"

#include "gui/dialog_folders.h"
#include "gui/file_commands.h"
#include "gui/import_dialog.h"

#include <QStandardPaths>

namespace folders = mf::gui::dialog_folders;
using mf::platform::to_path;

namespace {

QString native(const QString& folder) {
    return QDir::toNativeSeparators(folder);
}

} // namespace

class TestDialogFolders : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void follow_the_user();
    void without_a_window();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QTemporaryDir> elsewhere_;
    std::unique_ptr<ScriptedPrompter> prompts_;
};

void TestDialogFolders::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    elsewhere_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid() && elsewhere_->isValid());
    store::set_data_dir(to_path(us(dir_->path())));
    prompts_ = std::make_unique<ScriptedPrompter>();
}

void TestDialogFolders::cleanup() {
    prompts_.reset();
    store::set_data_dir(std::nullopt);
}

// The first export proposes the documents folder, never the program's; the
// folder chosen then is where the next export and the first import start,
// until an import is taken from somewhere else; all of it outlives the run.
void TestDialogFolders::follow_the_user() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString exports = elsewhere_->filePath(u"書き出し 先"_s);
    const QString imports = elsewhere_->filePath(u"取り込み"_s);
    QVERIFY(QDir().mkpath(exports) && QDir().mkpath(imports));
    {
        auto w = open_window();
        prompts_->files.push_back(exports + u"/backup.json"_s);
        gui::export_data(w->context(), gui::ExportFormat::Backup);
        QCOMPARE(prompts_->log.size(), std::size_t{1});
        QCOMPARE(prompts_->log[0].kind, u"save"_s);
        QCOMPARE(QFileInfo(prompts_->log[0].text).absolutePath(), QFileInfo(documents).absoluteFilePath());
        QVERIFY(QFileInfo::exists(exports + u"/backup.json"_s));

        prompts_->files.push_back(exports + u"/people.csv"_s);
        gui::export_data(w->context(), gui::ExportFormat::Csv);
        QCOMPARE(QFileInfo(prompts_->log[1].text).absolutePath(), exports);

        gui::ImportDialog dialog(w->document(), w.get());
        QCOMPARE(folders::start_folder(&w->document(), folders::Kind::Import), native(exports));
        folders::remember(&w->document(), folders::Kind::Import, imports + u"/list.csv"_s);
        QCOMPARE(folders::start_folder(&w->document(), folders::Kind::Import), native(imports));
        QCOMPARE(folders::start_folder(&w->document(), folders::Kind::Export), native(exports));
        w->document().finish_saves();
    }
    const Json settings = store::load_doc()["settings"];
    QCOMPARE(qs(settings[folders::EXPORT_KEY].get<std::string>()), native(exports));
    QCOMPARE(qs(settings[folders::IMPORT_KEY].get<std::string>()), native(imports));

    // A remembered folder that is gone counts as none.
    QVERIFY(QDir(imports).removeRecursively());
    auto w = open_window();
    QCOMPARE(folders::start_folder(&w->document(), folders::Kind::Import), native(exports));
    QVERIFY(QDir(exports).removeRecursively());
    QCOMPARE(folders::start_folder(&w->document(), folders::Kind::Import), documents);
}

// A dialog over no main window proposes the documents folder and keeps
// nothing.
void TestDialogFolders::without_a_window() {
    QWidget parent;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    folders::remember(nullptr, folders::Kind::Export, elsewhere_->filePath(u"a.json"_s));
    QCOMPARE(folders::start_folder(nullptr, folders::Kind::Export), documents);
    QCOMPARE(folders::start_path(nullptr, folders::Kind::Export, u"a.json"_s),
             QDir(documents).filePath(u"a.json"_s));
    QVERIFY(!QFileInfo::exists(dir_->filePath(u"data.json"_s)));
}

QTEST_MAIN(TestDialogFolders)
#include "test_dialog_folders.moc"
