/*
 * Forwards the panel's announcements to the platform: text goes to the speaker and sound files to
 * the sound player, which can also stop every sound at once.
 */
#include "panel/ui/announcements.h"

#include "platform/sound.h"
#include "platform/speech.h"

namespace meridan::panel::ui {

void PlatformAnnouncements::speak(std::string_view text) {
    speaker_.speak(text);
}

void PlatformAnnouncements::playSound(const std::string& path) {
    sounds_.play(path);
}

void PlatformAnnouncements::stopSounds() {
    sounds_.stopAll();
}

}  // namespace meridan::panel::ui
