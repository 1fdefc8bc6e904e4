#pragma once

namespace orv {

// Push sink: a producer calls Enumerate once per item and stops as soon as it returns false.
// Collections cross library boundaries this way instead of as standard containers.
template <class T> class IEnumerate {
public:
    virtual bool Enumerate(const T& item) = 0;

protected:
    ~IEnumerate() = default;
};

// Pull iterator: Next fills the item and returns false (item untouched) once exhausted.
template <class T> class IEnumeration {
public:
    virtual bool Next(T& item) = 0;

protected:
    ~IEnumeration() = default;
};

// Iterator a consumer may run twice: Restart rewinds to the first item.
template <class T> class IRestartableEnumeration : public IEnumeration<T> {
public:
    bool Next(T& item) override = 0;
    virtual bool Restart() = 0;
    // True when the source holds no items at all, wherever the position is.
    virtual bool IsEmpty() const = 0;

protected:
    ~IRestartableEnumeration() = default;
};

} // namespace orv
