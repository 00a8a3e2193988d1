#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

template <typename Signature>
class LKInlineFunction;

// A copyable callable like std::function that keeps captures of up to three pointers in place. Every item
// makes dozens of properties, most bound to a member function pointer and its object (three pointers),
// which std::function would put on the heap one by one. Three keep it as large as a std::function, so a
// property stays as large as before; larger callables still go to the heap.
template <typename Result, typename... Args>
class LKInlineFunction<Result(Args...)> {
public:
    LKInlineFunction() = default;
    LKInlineFunction(std::nullptr_t) {}

    template <typename Function,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<Function>, LKInlineFunction> &&
                                          !std::is_same_v<std::decay_t<Function>, std::nullptr_t>>>
    LKInlineFunction(Function&& function)
    {
        Assign(std::forward<Function>(function));
    }

    LKInlineFunction(const LKInlineFunction& other)
    {
        if (other.m_ops) {
            CopyFrom(other);
            m_ops = other.m_ops;
        }
    }

    LKInlineFunction(LKInlineFunction&& other) noexcept
    {
        if (other.m_ops) {
            MoveFrom(other);
            m_ops = other.m_ops;
            other.Reset();
        }
    }

    ~LKInlineFunction() { Reset(); }

    LKInlineFunction& operator=(const LKInlineFunction& other)
    {
        if (this != &other) {
            LKInlineFunction copy(other);
            *this = std::move(copy);
        }
        return *this;
    }

    LKInlineFunction& operator=(LKInlineFunction&& other) noexcept
    {
        if (this != &other) {
            Reset();
            if (other.m_ops) {
                MoveFrom(other);
                m_ops = other.m_ops;
                other.Reset();
            }
        }
        return *this;
    }

    LKInlineFunction& operator=(std::nullptr_t)
    {
        Reset();
        return *this;
    }

    template <typename Function,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<Function>, LKInlineFunction> &&
                                          !std::is_same_v<std::decay_t<Function>, std::nullptr_t>>>
    LKInlineFunction& operator=(Function&& function)
    {
        Reset();
        Assign(std::forward<Function>(function));
        return *this;
    }

    explicit operator bool() const { return m_ops != nullptr; }

    // An empty one does nothing and gives a default result, where std::function would throw.
    Result operator()(Args... args) const
    {
        if (!m_ops) {
            return Result();
        }
        return m_ops->call(const_cast<void*>(static_cast<const void*>(&m_storage)), std::forward<Args>(args)...);
    }

private:
    static constexpr size_t kInlineSize = 3 * sizeof(void*);

    // Copy, move and destroy are null for a callable kept in place that copies as its bytes do (a member
    // function pointer and its object, say): a binding is moved several times on its way into a property.
    struct Ops {
        Result (*call)(void* storage, Args&&... args);
        void (*copy)(void* to, const void* from);
        void (*move)(void* to, void* from);
        void (*destroy)(void* storage);
    };

    template <typename Function>
    static constexpr bool
        kFitsInline = sizeof(Function) <= kInlineSize &&
                      alignof(Function) <= alignof(std::max_align_t) && std::is_nothrow_move_constructible_v<Function>;

    template <typename Function>
    static Function& Inline(void* storage)
    {
        return *std::launder(static_cast<Function*>(storage));
    }

    template <typename Function>
    static Function*& OnHeap(void* storage)
    {
        return *std::launder(static_cast<Function**>(storage));
    }

    template <typename Function>
    static constexpr bool kCopiesAsBytes =
        kFitsInline<Function>&& std::is_trivially_copyable_v<Function>&& std::is_trivially_destructible_v<Function>;

    template <typename Function>
    static const Ops* OpsFor()
    {
        if constexpr (kCopiesAsBytes<Function>) {
            static const Ops ops = {
                [](void* storage, Args&&... args) -> Result {
                    return Inline<Function>(storage)(std::forward<Args>(args)...);
                },
                nullptr,
                nullptr,
                nullptr,
            };
            return &ops;
        } else if constexpr (kFitsInline<Function>) {
            static const Ops ops = {
                [](void* storage, Args&&... args) -> Result {
                    return Inline<Function>(storage)(std::forward<Args>(args)...);
                },
                [](void* to, const void* from) { new (to) Function(Inline<Function>(const_cast<void*>(from))); },
                [](void* to, void* from) { new (to) Function(std::move(Inline<Function>(from))); },
                [](void* storage) { Inline<Function>(storage).~Function(); },
            };
            return &ops;
        } else {
            static const Ops ops = {
                [](void* storage, Args&&... args) -> Result {
                    return (*OnHeap<Function>(storage))(std::forward<Args>(args)...);
                },
                [](void* to, const void* from) {
                    new (to) Function*(new Function(*OnHeap<Function>(const_cast<void*>(from))));
                },
                [](void* to, void* from) {
                    new (to) Function*(OnHeap<Function>(from));
                    OnHeap<Function>(from) = nullptr;
                },
                [](void* storage) { delete OnHeap<Function>(storage); },
            };
            return &ops;
        }
    }

    template <typename Source>
    void Assign(Source&& source)
    {
        using Function = std::decay_t<Source>;
        // An empty std::function or a null function pointer makes an empty callable, as std::function does.
        if constexpr (std::is_constructible_v<bool, const Function&>) {
            if (!static_cast<bool>(source)) {
                return;
            }
        }
        if constexpr (kFitsInline<Function>) {
            new (&m_storage) Function(std::forward<Source>(source));
        } else {
            new (&m_storage) Function*(new Function(std::forward<Source>(source)));
        }
        m_ops = OpsFor<Function>();
    }

    void CopyFrom(const LKInlineFunction& other)
    {
        if (other.m_ops->copy) {
            other.m_ops->copy(&m_storage, &other.m_storage);
        } else {
            std::memcpy(&m_storage, &other.m_storage, sizeof(m_storage));
        }
    }

    void MoveFrom(LKInlineFunction& other)
    {
        if (other.m_ops->move) {
            other.m_ops->move(&m_storage, &other.m_storage);
        } else {
            std::memcpy(&m_storage, &other.m_storage, sizeof(m_storage));
        }
    }

    void Reset()
    {
        if (m_ops) {
            if (m_ops->destroy) {
                m_ops->destroy(&m_storage);
            }
            m_ops = nullptr;
        }
    }

    alignas(std::max_align_t) unsigned char m_storage[kInlineSize];
    const Ops* m_ops = nullptr;
};
