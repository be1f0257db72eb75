#pragma once
// The panel program's application object: one running copy per user, the settings profile and the rule
// editor's find and replace histories, the main window and the order of start-up and shut-down.
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "panel/ui/edit_history.h"
#include "panel/ui/maindialog.h"
#include "panel/ui/panel_windows.h"
#include "platform/single_instance.h"

namespace meridan {
class StopRequests;
}
namespace meridan::sound {
class SoundPlayer;
}
namespace meridan::speech {
class Speaker;
}

namespace meridan::panel::ui {

class PlatformAnnouncements;

inline constexpr const char* kProfileCompany = "Local AppWizard-Generated Applications";
inline constexpr const char* kProgramName = "KT_Command";

struct AppOptions {
    QString home;  // <home>/experts/files/MR_Symbols.csv; empty: the program's folder
    InstanceRequest request;
    QString instanceKey = QString::fromLatin1(SingleInstance::kDefaultKey);
    QString instanceDirectory;  // empty: the user's runtime folder
};

// "--home DIR" and at most one file name (the shell's open request). Nothing, with *error set, for a command
// line the program does not understand.
std::optional<AppOptions> parseCommandLine(const QStringList& arguments, QString* error);

// What the application builds its main window with; each member may be left empty for the real one.
struct AppServices {
    std::function<std::unique_ptr<TerminalLink>()> makeLink;  // default: over the messaging library
    std::function<std::unique_ptr<sound::SoundPlayer>()> makeSoundPlayer;
    std::function<std::unique_ptr<speech::Speaker>()> makeSpeaker;
    std::function<std::unique_ptr<TraceSink>()> makeTrace;  // default: KT_Command.trace in the working folder
    MessageBoxFn messageBox = showMessageBox;
    WindowFactories windows = panelWindows();
};

class CCommandApp : public QObject {
    Q_OBJECT

  public:
    CCommandApp(AppOptions options, AppServices services = {});
    ~CCommandApp() override;

    // Start-up in its fixed order: single instance, profile key, histories, main window (which reads the
    // terminal table and starts the link), shown. False when the program is to end now: another copy runs
    // and took the request.
    bool InitInstance();
    // Closes the terminal link, destroys the main window and writes the histories back. Returns the exit
    // code.
    int ExitInstance();
    // InitInstance, the main window's loop, ExitInstance.
    int run();
    // Ends the main window's loop as closing the window does (SIGTERM and SIGINT come here): boxes and
    // dialogs it has open are cancelled first, so that its own loop can end.
    void requestStop();

    CMainDialog* mainWindow() const { return mainWindow_.get(); }
    EditHistory& history() { return history_; }
    SingleInstance::Role instanceRole() const { return role_; }

  private:
    AppOptions options_;
    AppServices services_;
    SingleInstance::Role role_ = SingleInstance::Role::Failed;
    std::unique_ptr<SingleInstance> instance_;
    std::unique_ptr<StopRequests> stopRequests_;
    bool stopping_ = false;
    EditHistory history_;
    std::unique_ptr<TraceSink> trace_;
    std::unique_ptr<sound::SoundPlayer> sounds_;
    std::unique_ptr<speech::Speaker> speaker_;
    std::unique_ptr<PlatformAnnouncements> announcements_;
    std::unique_ptr<CMainDialog> mainWindow_;
    bool historyLoaded_ = false;
};

}  // namespace meridan::panel::ui
