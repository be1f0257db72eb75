#include "controls/helperlogic.h"

#include "controls/listlogic.h"

namespace meridan::controls {

bool isValidVolumeText(const QString& text, int digitAllowance) {
    const QString t = text.left(30);
    if (t.isEmpty()) {
        return false;
    }
    int points = 0;
    for (QChar c : t) {
        if (c == u'.') {
            ++points;
        } else if (c < u'0' || c > u'9') {
            return false;
        }
    }
    // "1.2.3" would reach the terminal as a lot size it reads differently; it is no number.
    if (points > 1) {
        return false;
    }
    const float v = static_cast<float>(readRealNumber(t));
    if (!(v > 0.0f && v <= kMaxOrderVolume)) {
        return false;
    }
    return t.size() <= digitAllowance + 2;
}

QString engineCaption(const QString& startRule, const QString& operation) {
    return startRule + u' ' + operation;
}

}  // namespace meridan::controls
