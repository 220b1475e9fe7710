// make_examples: writes the example pairs of our own (ui/examples/) and
// prints the CRC-32 of the first 1024 bytes of each file, for the table in
// ui/logic/examples.cpp. Usage: make_examples <folder>
#include "examples.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_examples <folder>\n");
        return 2;
    }
    for (const std::string &name : example_generated_names()) {
        int rc = example_generate(argv[1], name.c_str());
        if (rc != 0) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), std::strerror(rc));
            return 1;
        }
        uint32_t tree = 0, data = 0;
        std::string base = std::string(argv[1]) + "/" + name;
        if (!example_file_crc((base + ".qzt").c_str(), &tree) || !example_file_crc((base + ".qzd").c_str(), &data)) {
            std::fprintf(stderr, "%s: a file is shorter than 1024 bytes\n", name.c_str());
            return 1;
        }
        std::printf("%s 0x%08x 0x%08x\n", name.c_str(), tree, data);
    }
    return 0;
}
