#pragma once
// Objects whose values may be assigned to another object. An object that
// cannot take the values of its target refuses: AssignTo raises AssignError.
// No widget code.

#include <QObject>
#include <stdexcept>

namespace tvx {

// what(): "Cannot assign a <source class> to a <target class>" ("null" for
// no target).
class AssignError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PersistentObject : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Hands this object's values to the target. This class knows no target:
    // it raises AssignError and changes nothing.
    virtual void AssignTo(QObject* target);
};

// The class name of the object without its namespace; "null" for none.
QString shortClassName(const QObject* object);

// The size limits of a control, in pixels; 0 is no limit.
class SizeConstraints : public PersistentObject {
    Q_OBJECT
    Q_PROPERTY(int minWidth READ minWidth WRITE setMinWidth)
    Q_PROPERTY(int minHeight READ minHeight WRITE setMinHeight)
    Q_PROPERTY(int maxWidth READ maxWidth WRITE setMaxWidth)
    Q_PROPERTY(int maxHeight READ maxHeight WRITE setMaxHeight)
public:
    using PersistentObject::PersistentObject;

    int minWidth() const { return m_minWidth; }
    void setMinWidth(int v) { m_minWidth = v; }
    int minHeight() const { return m_minHeight; }
    void setMinHeight(int v) { m_minHeight = v; }
    int maxWidth() const { return m_maxWidth; }
    void setMaxWidth(int v) { m_maxWidth = v; }
    int maxHeight() const { return m_maxHeight; }
    void setMaxHeight(int v) { m_maxHeight = v; }

private:
    int m_minWidth = 0;
    int m_minHeight = 0;
    int m_maxWidth = 0;
    int m_maxHeight = 0;
};

} // namespace tvx
