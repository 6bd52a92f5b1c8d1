#pragma once
// A prompter for gui tests: answers from queues and records every prompt.
#include "gui/prompter.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <optional>

namespace mf::test {

class ScriptedPrompter final : public gui::Prompter {
public:
    struct Prompt {
        QString kind; // "information", "warning", "critical", "question", "choice", "text", "open", "save",
                      // "folder", "path"
        QString title;
        QString text;
    };

    ScriptedPrompter() : previous_(gui::set_prompter(this)) {}
    ~ScriptedPrompter() override { gui::set_prompter(previous_); }
    ScriptedPrompter(const ScriptedPrompter&) = delete;
    ScriptedPrompter& operator=(const ScriptedPrompter&) = delete;

    std::deque<bool> answers;                 // questions; No when empty
    std::deque<std::optional<QString>> texts; // input dialogs; cancelled when empty
    std::deque<QString> files;                // file dialogs; cancelled when empty
    bool folder_opens = true;
    std::vector<Prompt> log;

    QStringList titles() const {
        QStringList t;
        for (const auto& p : log)
            t << p.title;
        return t;
    }

    void message(QWidget*, Icon icon, const QString& title, const QString& text,
                 const QString& informative) override {
        const QString kind = icon == Icon::Critical  ? QStringLiteral("critical")
                             : icon == Icon::Warning ? QStringLiteral("warning")
                                                     : QStringLiteral("information");
        log.push_back({kind, title, informative.isEmpty() ? text : text + QLatin1Char('\n') + informative});
    }
    bool question(QWidget*, const QString& title, const QString& text) override {
        log.push_back({QStringLiteral("question"), title, text});
        if (answers.empty())
            return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    // Answers of choose(), by index; the escape answer when empty.
    std::deque<int> choices;
    QStringList last_answers;
    int last_preferred = -1;
    int choose(QWidget*, Icon, const QString& title, const QString& text, const QStringList& list,
               int preferred, int escape) override {
        log.push_back({QStringLiteral("choice"), title, text});
        last_answers = list;
        last_preferred = preferred;
        if (choices.empty())
            return escape;
        const int c = choices.front();
        choices.pop_front();
        return c;
    }
    std::optional<QString> get_text(QWidget*, const QString& title, const QString& label,
                                    const QString&) override {
        log.push_back({QStringLiteral("text"), title, label});
        return pop_text();
    }
    std::optional<QString> get_multiline_text(QWidget*, const QString& title, const QString& label,
                                              const QString&) override {
        log.push_back({QStringLiteral("multiline"), title, label});
        return pop_text();
    }
    std::deque<std::optional<int>> items; // list choices; cancelled when empty
    QStringList last_items;
    std::optional<int> get_item(QWidget*, const QString& title, const QString& label, const QStringList& list,
                                int) override {
        log.push_back({QStringLiteral("item"), title, label});
        last_items = list;
        if (items.empty())
            return std::nullopt;
        auto i = items.front();
        items.pop_front();
        return i;
    }
    QString open_file(QWidget*, const QString& title, const QString& folder, const QString&) override {
        log.push_back({QStringLiteral("open"), title, folder}); // the folder it starts in
        return pop_file();
    }
    QString save_file(QWidget*, const QString& title, const QString& path, const QString&) override {
        log.push_back({QStringLiteral("save"), title, path});
        return pop_file();
    }
    bool open_folder(const QString& path) override {
        log.push_back({QStringLiteral("folder"), QString(), path});
        return folder_opens;
    }
    void show_path(QWidget*, const QString& title, const QString& text, const QString& path) override {
        log.push_back({QStringLiteral("path"), title, text + QLatin1Char('\n') + path});
    }

private:
    std::optional<QString> pop_text() {
        if (texts.empty() || !texts.front().has_value()) {
            if (!texts.empty())
                texts.pop_front();
            return std::nullopt;
        }
        QString t = *texts.front();
        texts.pop_front();
        return t;
    }
    QString pop_file() {
        if (files.empty())
            return {};
        QString f = files.front();
        files.pop_front();
        return f;
    }
    gui::Prompter* previous_;
};

} // namespace mf::test
