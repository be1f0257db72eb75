/*
 * Carries a child's output from the redirector's worker to the edit box. Every piece and the exit
 * are queued onto receiver_'s thread. Each queued call carries the run number it was made under,
 * so a Start that bumps run_ drops everything the earlier run queued.
 */
#include "rules/ui/commandredir.h"

#include <QMetaObject>
#include <QPlainTextEdit>
#include <QString>
#include <QTextCursor>
#include <QThread>

namespace meridan::rules {

CCommandRedir::CCommandRedir(QPlainTextEdit* box) : box_(box), receiver_(std::make_unique<QObject>()) {}

CCommandRedir::~CCommandRedir() {
    // The worker must be gone before the members it posts through.
    Close();
}

bool CCommandRedir::Start(const std::vector<std::string>& argv,
                          const std::filesystem::path& workingDirectory) {
    // Closing before bumping run_ means the old worker stops posting; the new number then voids
    // whatever it had already queued.
    Close();
    ++run_;
    return Open(argv, workingDirectory);
}

void CCommandRedir::Append(const QString& text) {
    if (!box_)
        return;
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    box_->moveCursor(QTextCursor::End);
    box_->insertPlainText(lines);
    box_->ensureCursorVisible();
}

void CCommandRedir::post(std::function<void()> action) {
    // Read now, on the worker, and compared on the user-interface thread when the call runs.
    const unsigned run = run_;
    QMetaObject::invokeMethod(
        receiver_.get(),
        [this, run, action = std::move(action)] {
            if (run == run_)
                action();
        },
        Qt::QueuedConnection);
}

void CCommandRedir::ShowOutput(std::string_view text) {
    post(
        [this, text = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))] { Append(text); });
}

void CCommandRedir::ShowError(std::string_view text) {
    const QString message = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // Open's own failures are reported on the calling thread: shown at once.
    auto show = [this, message] {
        Append(QStringLiteral("\r\nError message: "));
        Append(message);
    };
    if (receiver_->thread() == QThread::currentThread())
        show();
    else
        post(show);
}

void CCommandRedir::ShowExit(const ChildExit& exit) {
    // Queued like output, so the handler runs after every piece read before the exit.
    post([this, exit] {
        if (onExit_)
            onExit_(exit);
    });
}

}  // namespace meridan::rules
