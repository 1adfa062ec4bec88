#pragma once
// A reference to a delegate that is "not retained": a plain pointer that also notices when the
// delegate is a QObject and has been destroyed, so a sender never calls a dead delegate.
#include <QObject>
#include <QPointer>

namespace ui {

template <class T>
class DelegateRef {
public:
    DelegateRef() = default;
    DelegateRef(T* d) { *this = d; } // NOLINT: implicit on purpose
    DelegateRef& operator=(T* d)
    {
        m_ptr = d;
        QObject* o = d ? dynamic_cast<QObject*>(d) : nullptr;
        m_isObject = o != nullptr;
        m_object = o;
        m_deferred = false;
        return *this;
    }
    // Keeps the pointer without looking at it yet (the object may still be under construction,
    // e.g. a subclass that is its own delegate); resolve() adds the guard later.
    void setDeferred(T* d)
    {
        m_ptr = d;
        m_isObject = false;
        m_object = nullptr;
        m_deferred = d != nullptr;
    }
    void resolve()
    {
        if (m_deferred) {
            m_deferred = false;
            *this = m_ptr;
        }
    }
    // The delegate, or null when there is none or it was a QObject that is gone.
    T* get() const { return (m_isObject && !m_object) ? nullptr : m_ptr; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    T* m_ptr = nullptr;
    bool m_isObject = false;
    bool m_deferred = false;
    QPointer<QObject> m_object;
};

} // namespace ui
