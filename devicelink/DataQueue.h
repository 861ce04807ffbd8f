#pragma once

#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>

// A named first-in first-out queue of copies behind an abstract interface. It never blocks on
// data or space: a full queue refuses the new item, an empty one reports that it is empty.
template <typename T>
class IDataQueueInterface
{
public:
    virtual ~IDataQueueInterface() = default;

    virtual bool push(const T& item) = 0;
    virtual bool pop(T& item) = 0;
    virtual void clear() = 0;
    virtual size_t size() = 0;
    virtual bool peek(T& item) = 0;
    virtual bool isEmpty() = 0;
    virtual bool isFull() = 0;
    virtual std::string getName() = 0;
    virtual int reserved() = 0;
};

// Bounded to N items; every operation but getName and reserved holds the queue's mutex for its
// whole duration, so each single operation is atomic. A peek followed by a pop is not atomic and
// relies on there being only one consumer.
template <typename T, size_t N>
class DataQueueStd final : public IDataQueueInterface<T>
{
public:
    static constexpr size_t capacity = N;

    explicit DataQueueStd(const std::string& queueName) : name(queueName) {}

    bool push(const T& item) override
    {
        try
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (items.size() >= N)
                return false;
            items.push_back(item);
            return true;
        }
        catch (const std::exception&)
        {
            return false;
        }
    }

    bool pop(T& item) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (items.empty())
            return false;
        item = items.front();
        items.pop_front();
        return true;
    }

    void clear() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        items.clear();
    }

    size_t size() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return items.size();
    }

    bool peek(T& item) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (items.empty())
            return false;
        item = items.front();
        return true;
    }

    bool isEmpty() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return items.empty();
    }

    bool isFull() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return items.size() >= N;
    }

    std::string getName() override { return name; }

    int reserved() override { return 0; }

private:
    const std::string name;
    std::mutex mutex;
    std::deque<T> items;
};
