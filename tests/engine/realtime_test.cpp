// The audio thread never allocates and never takes a lock. This binary
// replaces the global allocation functions (and, on Linux, the mutex entry
// point) with counting versions that are armed only around the block calls.
#include <gtest/gtest.h>

#include "tests/support/ProcessorRig.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__linux__)
 #include <dlfcn.h>
 #include <pthread.h>
#endif

namespace
{
// Gate for both counters. They are process-wide, so a call from another thread counts as well
// while the gate is open; hence the atomics.
std::atomic<bool> armed { false };
std::atomic<int> allocations { 0 };
std::atomic<int> locks { 0 };

// Takes memory from malloc, since using new here would call itself. A request for 0 bytes becomes
// 1, because operator new must return a non-null pointer and malloc (0) may not.
void* countedAllocation (std::size_t size)
{
    if (armed.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* countedAlignedAllocation (std::size_t size, std::align_val_t alignment)
{
    if (armed.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
    const auto a = static_cast<std::size_t> (alignment);
    // aligned_alloc is given a multiple of the alignment: 100 bytes at alignment 64 become (100 +
    // 63) / 64 * 64 = 128.
    if (void* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }
// The nothrow forms must report failure as a null pointer, so the bad_alloc of the shared helper
// is caught here.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { try { return countedAllocation (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return countedAllocation (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t a) { return countedAlignedAllocation (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return countedAlignedAllocation (size, a); }
// One free serves every form of delete, because malloc and aligned_alloc memory are both released
// by it. Releases are not counted.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

#if defined(__linux__) && ! defined(__SANITIZE_ADDRESS__)
// Takes the place of the library's function of the same name, counts the call and passes it on, so
// locking still works as usual.
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    // RTLD_NEXT finds the next definition after this one; a plain call by name would recurse for
    // ever.
    static const auto next = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    if (armed.load (std::memory_order_relaxed))
        locks.fetch_add (1, std::memory_order_relaxed);
    return next (mutex);
}
#endif

namespace
{
using Set = juce::AudioChannelSet;

// Runs `blocks` host blocks of `blockSize` samples with the counters armed;
// `between` may change parameters (unarmed) before each block.
template <typename Between>
void runArmed (ProcessorRig& rig, int blockSize, int blocks, Between&& between, bool bypassedEveryOther = false)
{
    // Input and output share this buffer, so it needs the wider side's channel count: mono to
    // stereo takes 2.
    juce::AudioBuffer<float> buffer (std::max (rig.inputs(), rig.outputs()), blockSize);
    juce::MidiBuffer midi;
    juce::Random random (1);

    for (int b = 0; b < blocks; ++b)
    {
        between (b);
        for (int ch = 0; ch < rig.inputs(); ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, random.nextFloat() - 0.5f);

        // Cleared for each block, so that a failure below names the block that caused it.
        allocations = 0;
        locks = 0;
        armed = true;
        // Switches every 8 blocks: 0 to 7 are processed, 8 to 15 bypassed, and so on, which covers
        // the change in both directions.
        if (bypassedEveryOther && (b / 8) % 2 == 1)
            rig.processor.processBlockBypassed (buffer, midi);
        else
            rig.processor.processBlock (buffer, midi);
        // Disarmed before the assertions, whose failure messages may allocate themselves.
        armed = false;

        ASSERT_EQ (allocations.load(), 0) << "block " << b;
        ASSERT_EQ (locks.load(), 0) << "block " << b;
    }
}

// Proves that the counters are wired in. Without this, replacements that were never called would
// leave both counts at 0 and the test below would pass for nothing.
TEST (RealTime, CountersSeeAnAllocationAndALock)
{
    armed = true;
    allocations = 0;
    locks = 0;
    auto* p = new int (3);
    std::mutex m;
    m.lock();
    m.unlock();
    armed = false;
    delete p;
    EXPECT_EQ (allocations.load(), 1);
   #if defined(__linux__) && ! defined(__SANITIZE_ADDRESS__)
    // At least one, not exactly one, since a lock taken elsewhere in the process counts too.
    EXPECT_GE (locks.load(), 1);
   #endif
}

TEST (RealTime, BlockPathNeverAllocatesOrLocks)
{
    // `prepared` is the block size announced to the rig and `hostBlock` the one really sent, such
    // as 3 * 256 + 5 = 773 samples against 256.
    struct Case { const char* what; Set in, out; int prepared, hostBlock; };
    const Case cases[] = {
        { "mono to stereo", Set::mono(), Set::stereo(), 512, 512 },
        { "stereo, host blocks larger than prepared", Set::stereo(), Set::stereo(), 256, 3 * 256 + 5 },
        { "mono, odd small blocks", Set::mono(), Set::mono(), 64, 17 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ProcessorRig rig (48000.0, c.prepared, c.in, c.out);
        FakePlayHead playHead;
        playHead.bpm = 133.0;
        rig.processor.setPlayHead (&playHead);
        rig.set ("feedback", 1.1f);
        rig.set ("pingpong", 1.0f);
        rig.prepare();

        // The switches run at different periods, sync every 10 blocks, drive every 12 and bypass
        // every 8, so they meet in many combinations. Over the 96 blocks time climbs from 20 to
        // 1825 and tone from 800 to 16950.
        runArmed (rig, c.hostBlock, 96, [&rig] (int b)
        {
            rig.set ("character", float (b % 4));
            rig.set ("sync", (b / 10) % 2 == 0 ? 1.0f : 0.0f);
            rig.set ("drive", (b / 12) % 2 == 0 ? 0.8f : 0.0f);
            rig.set ("time", 20.0f + 19.0f * float (b));
            rig.set ("warmth", float (b % 7) / 6.0f);
            rig.set ("tone", 800.0f + 170.0f * float (b));
            rig.set ("output", -24.0f + float (b % 36));
        }, true);

        // The play head is declared after the rig and so destroyed first; the processor must let
        // go of it before that.
        rig.processor.setPlayHead (nullptr);
    }
}
} // namespace
