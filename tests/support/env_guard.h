// Environment variables set for the length of a test.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace vexlor_test {

// Sets environment variables for one test and puts them back afterwards.
class EnvGuard {
public:
    ~EnvGuard()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->had)
                setenv(it->name.c_str(), it->value.c_str(), 1);
            else
                unsetenv(it->name.c_str());
        }
    }
    void set(const char *name, const std::string &value)
    {
        remember(name);
        setenv(name, value.c_str(), 1);
    }
    void unset(const char *name)
    {
        remember(name);
        unsetenv(name);
    }

private:
    struct Saved {
        std::string name, value;
        bool had;
    };
    void remember(const char *name)
    {
        const char *v = getenv(name);
        saved_.push_back({name, v ? v : "", v != nullptr});
    }
    std::vector<Saved> saved_;
};

} // namespace vexlor_test
