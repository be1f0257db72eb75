#include "controls/msghook.h"

#include "controls/listctrlex.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <memory>

namespace meridan::controls {

namespace {

std::unique_ptr<CMsgHook> g_hook;
int g_users = 0;

// Parent chains cross window borders here on purpose: a combo box's list and a date editor's
// calendar are popup windows whose parent is the editor.
bool within(const QWidget* widget, const QWidget* ancestor) {
    if (ancestor == nullptr) {
        return false;
    }
    for (; widget != nullptr; widget = widget->parentWidget()) {
        if (widget == ancestor) {
            return true;
        }
    }
    return false;
}

}  // namespace

CMsgHook* CMsgHook::instance() {
    return g_hook.get();
}

void CMsgHook::acquire() {
    if (g_users++ == 0) {
        g_hook = std::make_unique<CMsgHook>(Key{});
    }
}

void CMsgHook::release() {
    if (g_users > 0 && --g_users == 0) {
        g_hook.reset();
    }
}

CMsgHook::CMsgHook(Key) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
}

CMsgHook::~CMsgHook() {
    for (const Entry& entry : entries_) {
        disconnect(entry.destroyed);
    }
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeEventFilter(this);
    }
}

void CMsgHook::registerEditor(QWidget* editor, CListCtrlEx* list) {
    if (editor == nullptr) {
        return;
    }
    unregisterEditor(editor);
    Entry entry;
    entry.key = editor;
    entry.editor = editor;
    entry.list = list;
    // Widgets announce their end while weak pointers to them still answer: compare identities.
    entry.destroyed = connect(editor, &QObject::destroyed, this, [this](QObject* gone) {
        std::erase_if(entries_, [gone](const Entry& e) { return e.key == gone; });
    });
    entries_.push_back(std::move(entry));
}

void CMsgHook::unregisterEditor(const QWidget* editor) {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [editor](const Entry& e) { return e.editor == editor; });
    if (it != entries_.end()) {
        disconnect(it->destroyed);
        entries_.erase(it);
    }
}

bool CMsgHook::isRegistered(const QWidget* editor) const {
    return editor != nullptr && std::any_of(entries_.begin(), entries_.end(),
                                            [editor](const Entry& e) { return e.editor == editor; });
}

bool CMsgHook::inDropDown(const QWidget* widget, const QWidget* editor) {
    for (; widget != nullptr && widget != editor; widget = widget->parentWidget()) {
        if (widget->isWindow() && widget->windowType() == Qt::Popup) {
            return true;
        }
    }
    return false;
}

bool CMsgHook::dropDownOpen(const QWidget* editor) {
    const QWidget* popup = QApplication::activePopupWidget();
    return popup != nullptr && within(popup, editor);
}

const CMsgHook::Entry* CMsgHook::entryFor(const QWidget* widget) const {
    for (const Entry& entry : entries_) {
        if (within(widget, entry.editor)) {
            return &entry;
        }
    }
    return nullptr;
}

bool CMsgHook::insideEditor(const QWidget* widget, const QPointF& globalPos, const Entry& entry) const {
    if (entry.editor.isNull()) {
        return false;
    }
    if (within(widget, entry.editor)) {
        return true;
    }
    // A press the editor ignored travels on to its ancestors; it still happened on the editor.
    if (entry.editor->isVisible() && within(entry.editor, widget)) {
        return entry.editor->rect().contains(entry.editor->mapFromGlobal(globalPos.toPoint()));
    }
    return false;
}

void CMsgHook::endOutside(const QWidget* widget, const QPointF& globalPos, bool hasPos) {
    for (const Entry& entry : entries_) {
        if (hasPos ? insideEditor(widget, globalPos, entry) : within(widget, entry.editor)) {
            return;
        }
    }
    std::vector<QPointer<CListCtrlEx>> lists;
    for (const Entry& entry : entries_) {
        if (!entry.editor.isNull() && !entry.list.isNull() && !dropDownOpen(entry.editor)) {
            lists.push_back(entry.list);
        }
    }
    for (const QPointer<CListCtrlEx>& list : lists) {
        if (!list.isNull()) {
            list->endEdit(true);
        }
    }
}

void CMsgHook::onFocusOut(const QWidget* widget) {
    const Entry* entry = entryFor(widget);
    if (entry == nullptr) {
        return;
    }
    if (QApplication::focusWidget() == nullptr) {
        // The focus went nowhere: the window lost activation, or the editor is being destroyed
        // (a widget drops its focus in its destructor, where it must not be touched). Decide
        // once this event is over.
        QPointer<QWidget> editor = entry->editor;
        QMetaObject::invokeMethod(
            this, [this, editor] { focusLeft(editor); }, Qt::QueuedConnection);
        return;
    }
    focusLeft(entry->editor);
}

void CMsgHook::focusLeft(const QPointer<QWidget>& editor) {
    const Entry* entry = editor.isNull() ? nullptr : entryFor(editor);
    if (entry == nullptr || entry->editor != editor) {
        return;
    }
    if (within(QApplication::focusWidget(), editor) || dropDownOpen(editor)) {
        return;
    }
    QPointer<CListCtrlEx> list = entry->list;
    if (!list.isNull()) {
        list->endEdit(true);
    }
}

bool CMsgHook::onKey(QWidget* widget, QEvent* event) {
    const Entry* entry = entryFor(widget);
    if (entry == nullptr) {
        return false;
    }
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    const int key = keyEvent->key();
    // Keys pressed while the drop-down is open are the drop-down's. It closes on the shortcut
    // check of Enter and Escape already, so the key press that follows still goes to a widget in
    // the (now hidden) drop-down: that one is not the editor's either.
    if (dropDownOpen(entry->editor) || inDropDown(widget, entry->editor)) {
        return false;
    }
    const bool tab =
        (key == Qt::Key_Tab || key == Qt::Key_Backtab) && !(keyEvent->modifiers() & Qt::ControlModifier);
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool escape = key == Qt::Key_Escape;
    if (!tab && !enter && !escape) {
        return false;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // Claim the key so that no shortcut of the dialog takes it from the editor.
        event->accept();
        return false;
    }
    QPointer<CListCtrlEx> list = entry->list;
    if (list.isNull()) {
        return false;
    }
    if (tab) {
        const bool backward = key == Qt::Key_Backtab || (keyEvent->modifiers() & Qt::ShiftModifier);
        if (!list->handleTab(backward)) {
            // The edit has ended and the editor is gone: the key moves the focus on from the list.
            list->focusNextPrevChild(!backward);
        }
        event->accept();
        return true;
    }
    list->endEdit(enter);
    // Accepted, or the key would travel on to the editor's parent.
    event->accept();
    return true;
}

bool CMsgHook::eventFilter(QObject* watched, QEvent* event) {
    if (entries_.empty() || !watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            endOutside(widget, static_cast<QMouseEvent*>(event)->globalPosition(), true);
            break;
        case QEvent::Wheel:
            endOutside(widget, static_cast<QWheelEvent*>(event)->globalPosition(), true);
            break;
        case QEvent::Show:
            if (qobject_cast<QMenu*>(widget) != nullptr) {
                endOutside(widget, {}, false);
            }
            break;
        case QEvent::FocusOut:
            onFocusOut(widget);
            break;
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
            return onKey(widget, event);
        default:
            break;
    }
    return false;
}

}  // namespace meridan::controls
