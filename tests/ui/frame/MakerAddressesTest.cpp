// The store server's address as the version query uses it: HTTPS everywhere but on this machine.

#include "ui/frame/MakerAddresses.h"

#include <gtest/gtest.h>

TEST (MakerAddresses, StoreServerIsReachedOverHttpsUnlessItIsThisMachine)
{
    const std::pair<const char*, const char*> cases[] = {
        { "store.example.com", "https://store.example.com" },
        { " store.example.com:8443/ ", "https://store.example.com:8443" },
        { "HTTPS://staging.example.com", "HTTPS://staging.example.com" },
        { "http://store.example.com", "https://store.example.com" },
        { "HTTP://store.example.com:8080/", "https://store.example.com:8080" },
        { "http://127.0.0.1:8080/", "http://127.0.0.1:8080" },
        { "http://127.1.2.3", "http://127.1.2.3" },
        { "http://localhost:9000", "http://localhost:9000" },
        { "http://[::1]:9000", "http://[::1]:9000" },
        // Only exactly a loopback host: a user name, another host or a stray character is not one.
        { "http://127.0.0.1@store.attacker.example", "https://127.0.0.1@store.attacker.example" },
        { "http://localhost.attacker.example", "https://localhost.attacker.example" },
        { "http://127.0.0.1.attacker.example", "https://127.0.0.1.attacker.example" },
        { "http://127.0.0.256", "https://127.0.0.256" },
        { "http://128.0.0.1", "https://128.0.0.1" },
        { "http://localhost:80x", "https://localhost:80x" },
        { "http://[::1]x", "https://[::1]x" },
    };

    for (const auto& [setting, base] : cases)
        EXPECT_EQ (makerAddresses::storeServerBase (setting), base) << setting;
}
