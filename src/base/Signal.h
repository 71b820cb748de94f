#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ui {

namespace detail {

// What a signal and its connections share. A connection holds it weakly, so ending a
// connection after its signal is gone is harmless.
struct SlotList {
    virtual ~SlotList() = default;
    virtual void Remove(const void* entry) = 0;
};

} // namespace detail

// A subscription that ends when this object goes out of scope (or on Disconnect()).
// Keep it where the subscriber lives, so the slot never runs after its captures are gone.
class [[nodiscard]] Connection {
public:
    Connection() = default;
    Connection(std::weak_ptr<detail::SlotList> list, const void* entry)
        : list_(std::move(list))
        , entry_(entry)
    {
    }
    ~Connection() { Disconnect(); }
    Connection(Connection&& other) noexcept
        : list_(std::move(other.list_))
        , entry_(std::exchange(other.entry_, nullptr))
    {
    }
    Connection& operator=(Connection&& other) noexcept
    {
        if (this != &other) {
            Disconnect();
            list_ = std::move(other.list_);
            entry_ = std::exchange(other.entry_, nullptr);
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void Disconnect()
    {
        if (const auto list = list_.lock()) {
            list->Remove(entry_);
        }
        list_.reset();
        entry_ = nullptr;
    }

private:
    std::weak_ptr<detail::SlotList> list_;
    const void* entry_ = nullptr;
};

// The subscriptions one subscriber holds, ended together when it goes.
using Connections = std::vector<Connection>;

// A minimal change signal. The Qt view subscribes one slot per control; tests may add their own.
// A slot disconnected while the signal runs is not called afterwards; one connected while it
// runs is called from the next emission on. UI thread only, like the objects that own signals.
template <class... Args> class Signal {
public:
    using Slot = std::function<void(Args...)>;

    Signal() = default;
    // A slot that destroys the signal's owner ends the emission: the next slots would see the
    // owner gone.
    ~Signal()
    {
        if (list_) {
            list_->gone = true;
        }
    }
    // A signal belongs to its object: its subscribers are not copied with it.
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    Connection Connect(Slot slot)
    {
        if (!list_) {
            list_ = std::make_shared<List>();
        }
        auto entry = std::make_unique<Entry>(Entry { std::move(slot), true });
        const void* key = entry.get();
        list_->entries.push_back(std::move(entry));
        return Connection(list_, key);
    }

    void Emit(Args... args) const
    {
        if (!list_) {
            return;
        }
        // Held so that a slot may destroy the signal's owner.
        const std::shared_ptr<List> list = list_;
        const EmitScope scope(*list);
        const std::size_t count = list->entries.size();
        for (std::size_t i = 0; i < count && !list->gone; ++i) {
            Entry& entry = *list->entries[i];
            if (entry.connected) {
                entry.slot(args...);
            }
        }
    }

private:
    struct Entry {
        Slot slot;
        bool connected;
    };
    struct List final : detail::SlotList {
        std::vector<std::unique_ptr<Entry>> entries;
        int emitting = 0;
        bool removed = false;
        bool gone = false; // the signal itself was destroyed

        void Remove(const void* key) override
        {
            const auto it = std::find_if(entries.begin(), entries.end(),
                [key](const std::unique_ptr<Entry>& entry) { return entry.get() == key; });
            if (it == entries.end()) {
                return;
            }
            // While the signal runs the entry stays: the slot that is running may be this one.
            if (emitting > 0) {
                (*it)->connected = false;
                removed = true;
            } else {
                entries.erase(it);
            }
        }
        void Sweep()
        {
            std::erase_if(
                entries, [](const std::unique_ptr<Entry>& entry) { return !entry->connected; });
            removed = false;
        }
    };
    // Counts nested emissions; the outermost one drops what was disconnected meanwhile.
    struct EmitScope {
        explicit EmitScope(List& l)
            : list(l)
        {
            ++list.emitting;
        }
        ~EmitScope()
        {
            if (--list.emitting == 0 && list.removed) {
                list.Sweep();
            }
        }
        EmitScope(const EmitScope&) = delete;
        EmitScope& operator=(const EmitScope&) = delete;
        List& list;
    };

    std::shared_ptr<List> list_; // made on the first Connect: most signals have no subscriber
};

} // namespace ui
