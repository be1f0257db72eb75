#pragma once
// The message hook of the editable lists: an application event filter that ends a list's edit
// when the user leaves its editor.
//
// It is installed when the first CListCtrlEx is created and removed when the last one is
// destroyed. Lists register their editor while an edit runs. The hook ends an edit
//   - on a mouse press or wheel outside every registered editor, or a menu popping up there
//     (accepting it), unless the editor's drop-down (combo list, calendar) is open;
//   - when the editor loses the focus to a widget outside it, unless its drop-down is open
//     (accepting it);
//   - on Enter (accepting) or Escape (rejecting) in the editor.
// Tab and Shift+Tab in an editor go to its list, which moves on to the next editable cell.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace meridan::controls {

class CListCtrlEx;

class CMsgHook : public QObject {
    Q_OBJECT

    struct Key {};

  public:
    // The hook of the user-interface thread; nullptr while no list exists.
    static CMsgHook* instance();

    void registerEditor(QWidget* editor, CListCtrlEx* list);
    void unregisterEditor(const QWidget* editor);
    bool isRegistered(const QWidget* editor) const;
    int registeredCount() const { return static_cast<int>(entries_.size()); }

    // True while a drop-down of the editor (a combo box list, a calendar, a context menu) is open.
    static bool dropDownOpen(const QWidget* editor);
    // True when the widget lies in a drop-down (a popup window) of the editor, open or not.
    static bool inDropDown(const QWidget* widget, const QWidget* editor);

    explicit CMsgHook(Key);
    ~CMsgHook() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    friend class CListCtrlEx;
    // Every list holds the hook while it lives.
    static void acquire();
    static void release();

    struct Entry {
        const QObject* key = nullptr;  // identity only, never dereferenced
        QPointer<QWidget> editor;
        QPointer<CListCtrlEx> list;
        QMetaObject::Connection destroyed;
    };
    const Entry* entryFor(const QWidget* widget) const;
    bool insideEditor(const QWidget* widget, const QPointF& globalPos, const Entry& entry) const;
    void endOutside(const QWidget* widget, const QPointF& globalPos, bool hasPos);
    void onFocusOut(const QWidget* widget);
    void focusLeft(const QPointer<QWidget>& editor);
    bool onKey(QWidget* widget, QEvent* event);

    std::vector<Entry> entries_;
};

}  // namespace meridan::controls
