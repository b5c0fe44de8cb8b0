// The second workstation of the two-process work-area model test:
//   workarea_child <folder> <table> <seed> <rounds> <writes>
// Each round it makes its writes through one work area kept open, says "wrote", waits for a
// line, checks its view against the model, says "ok" or what differs, and waits for a line.

#include <iostream>
#include <random>
#include <string>

#include "workarea_model.h"

int main(int argc, char** argv) {
    if (argc < 6) return 2;
    try {
        xbase::TableContext ctx(argv[1]);
        xbase::WorkArea& a = ctx.use(argv[2]);
        std::mt19937 rng(static_cast<unsigned>(std::stoul(argv[3])));
        int rounds = std::stoi(argv[4]), writes = std::stoi(argv[5]);
        std::string line;
        for (int round = 0; round < rounds; ++round) {
            for (int i = 0; i < writes; ++i) modeltest::randomWrite(a, rng, "H");
            std::cout << "wrote" << std::endl;
            std::getline(std::cin, line);
            std::string diff = modeltest::checkView(a, a.table().path());
            std::cout << (diff.empty() ? "ok" : diff) << std::endl;
            std::getline(std::cin, line);
        }
    } catch (const std::exception& e) {
        std::cout << "error: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
