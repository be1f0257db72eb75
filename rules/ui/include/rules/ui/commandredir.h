#pragma once
// The redirector whose output goes to an edit box: each piece is appended at the end of the box's text and
// scrolled into view. The worker hands pieces to the box's (user-interface) thread asynchronously, so it
// never waits for that thread, and pieces arrive in the order they were read. Whatever an earlier run had
// still on its way when a new one opened is dropped, so a cleared box never shows the earlier build.
#include <QPointer>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rules/redirector.h"

class QObject;
class QPlainTextEdit;
class QString;

namespace meridan::rules {

class CCommandRedir final : public CRedirector {
  public:
    // `box` may be null (nothing is shown). Create and use the object on the box's thread.
    explicit CCommandRedir(QPlainTextEdit* box = nullptr);
    ~CCommandRedir() override;

    void SetOutputBox(QPlainTextEdit* box) { box_ = box; }
    // Called on the user-interface thread after the child's last output has been shown.
    void SetExitHandler(std::function<void(const ChildExit&)> handler) { onExit_ = std::move(handler); }

    // Open, after dropping whatever the previous run still had on its way.
    bool Start(const std::vector<std::string>& argv, const std::filesystem::path& workingDirectory = {});

    // Appends text to the box (CR LF shown as one line end); for the owner's own lines.
    void Append(const QString& text);

  protected:
    void ShowOutput(std::string_view text) override;
    void ShowError(std::string_view text) override;
    void ShowExit(const ChildExit& exit) override;

  private:
    void post(std::function<void()> action);

    QPointer<QPlainTextEdit> box_;
    std::function<void(const ChildExit&)> onExit_;
    std::unique_ptr<QObject> receiver_;  // lives on the user-interface thread; posted calls die with it
    std::atomic<unsigned> run_{0};
};

}  // namespace meridan::rules
