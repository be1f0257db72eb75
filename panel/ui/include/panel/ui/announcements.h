#pragma once
// Sounds and spoken announcements of the terminal pages, through the platform's sound and speech layers.
#include "panel/receivers.h"

namespace meridan::sound {
class SoundPlayer;
}
namespace meridan::speech {
class Speaker;
}

namespace meridan::panel::ui {

// What the panel's windows ask of sound and speech: the logic's Announcer.
class Announcements : public Announcer {};

// Each sound plays once on a short-lived thread of the sound player; texts are spoken asynchronously, one
// after another. Both return at once; with no audio server nothing is heard and nothing fails.
class PlatformAnnouncements final : public Announcements {
  public:
    PlatformAnnouncements(sound::SoundPlayer& sounds, speech::Speaker& speaker)
        : sounds_(sounds), speaker_(speaker) {}

    void speak(std::string_view text) override;
    void playSound(const std::string& path) override;
    void stopSounds() override;

  private:
    sound::SoundPlayer& sounds_;
    speech::Speaker& speaker_;
};

}  // namespace meridan::panel::ui
