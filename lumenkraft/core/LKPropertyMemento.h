#pragma once

#include "utilities/TString.h"

// A value already converted to one property type, applied by name to any number of items.
class CLKPropertyMemento {
public:
    explicit CLKPropertyMemento(const CTString& name)
        : m_name(name)
    {}
    virtual ~CLKPropertyMemento() = default;

    const CTString& GetName() const { return m_name; }
    // A forwarded property's memento carries the alias.
    void SetName(const CTString& name) { m_name = name; }

private:
    CTString m_name;
};

template <typename T>
class CLKPropertyMementoT : public CLKPropertyMemento {
public:
    CLKPropertyMementoT(const CTString& name, const T& value)
        : CLKPropertyMemento(name)
        , m_value(value)
    {}

    const T& GetValue() const { return m_value; }

private:
    T m_value;
};
