/*
 * Drives a keyed cache of shared tables with a maker that counts its calls per key, first on one
 * thread with room for two tables to fix the order of dropping, then on eight threads to show that
 * they share one table per key.
 */
#include "platform/SharedTables.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

TEST (SharedTables, EachKeyIsMadeOnceAndTheKeyAskedForLeastRecentlyIsDroppedFirst)
{
    SharedTables<int, std::vector<int>, 2> tables;
    std::array<int, 4> made {};
    const auto ask = [&] (int key) { return tables.get (key, [&made, key] { ++made[(size_t) key]; return std::vector<int> (3, key); }); };

    const auto one = ask (1);
    EXPECT_EQ (ask (1), one) << "a second ask made the table again";
    ask (2);
    ask (1); // now the one asked for last
    ask (3); // over capacity: 2 goes
    EXPECT_EQ (ask (1), one);
    EXPECT_EQ (made, (std::array<int, 4> { 0, 1, 1, 1 }));

    // Key 1 was asked for after 3, so 3 is dropped here. Asking for 3 again makes it a second time
    // and drops 1, which gives the counts 0, 1, 2, 2.
    const auto two = ask (2); // made again, and 3 goes
    ask (3);
    EXPECT_EQ (made, (std::array<int, 4> { 0, 1, 2, 2 }));

    // A table the cache dropped lives on in whoever holds it.
    ask (0);
    ask (1);
    EXPECT_EQ (*two, std::vector<int> (3, 2));
}

TEST (SharedTables, ThreadsAskingAtOnceMakeEachKeyOnceAndShareIt)
{
    SharedTables<int, std::vector<double>> tables;
    std::array<std::atomic<int>, 4> made {};
    std::vector<std::array<const std::vector<double>*, 4>> seen (8);
    std::vector<std::thread> threads;

    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back ([&, t]
        {
            // Each thread goes through the keys from another one, so that they meet on each.
            for (int round = 0; round < 50; ++round)
                for (int i = 0; i < 4; ++i)
                {
                    const int key = (i + (int) t) % 4;
                    // Just the address is kept, so reading the tables after the joins relies on
                    // the cache still holding all four.
                    seen[t][(size_t) key] = tables.get (key, [&made, key]
                    {
                        ++made[(size_t) key];
                        return std::vector<double> (1000, (double) key);
                    }).get();
                }
        });

    for (auto& thread : threads)
        thread.join();

    for (size_t key = 0; key < 4; ++key)
    {
        EXPECT_EQ (made[key].load(), 1) << key;

        for (const auto& tablesSeen : seen)
            EXPECT_EQ (tablesSeen[key], seen[0][key]) << key;

        EXPECT_EQ (*seen[0][key], std::vector<double> (1000, (double) key));
    }
}
