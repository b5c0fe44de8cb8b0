/*
 * Checks the rules that turn a layout name into the work the general receipt does. dispatchLayout
 * takes the layout name and the configured program name and answers with a branch, a kind of run,
 * a program, a column set and, when nothing can run, a message. The branch then decides how
 * viewerArguments writes the file's path and whether copiesToProgramFolder asks for a copy. The
 * functions are called directly on plain values, so the tests share no state and can run in any
 * order.
 */
#include "receipts/layout_dispatch.h"

#include <gtest/gtest.h>

namespace receipts {
namespace {

using K = Dispatch::Kind;

// Letter case and outer blanks of the layout name do not count, and what follows a known prefix is
// dropped: "RECIBOBRISAL3" runs recibobrisal.
TEST(LayoutDispatch, TheNamesPrefixChoosesTheBranch) {
    struct Case {
        const char* name;
        const char* nomfact;
        Branch branch;
        K kind;
        std::string program;
        ColumnSet columns;
    };
    // The second text matters in the Tarmel branch, where it names the program, trimmed but in its
    // own letter case; "MODELO" ignores it. A stored layout may still have its own column set, as
    // " pelmar01 " does.
    const std::vector<Case> cases{
        {"RECIBOTARMEL1", "recibotarmel1", Branch::Tarmel, K::ReceiptProgram, "recibotarmel1",
         ColumnSet::Tarmel},
        {"tarmel", " RECIBOTARMEL ", Branch::Tarmel, K::ReceiptProgram, "RECIBOTARMEL",
         ColumnSet::Tarmel},
        {"TARMELMOROSOS2", "", Branch::Tarmel, K::Export, "tarmelmorosos", ColumnSet::Tarmel},
        {"virala", "", Branch::Virala, K::ReceiptProgram, "recibovirala", ColumnSet::Virala},
        {"RECIBOVIRALA", "", Branch::Stored, K::StoredLayout, "", ColumnSet::Stored},
        {"RECIBOCORVENA", "", Branch::Corvena, K::ReceiptProgram, "recibocorvena",
         ColumnSet::Corvena},
        {"RECIBOBRISAL3", "", Branch::Brisal, K::ReceiptProgram, "recibobrisal", ColumnSet::Brisal},
        {"BRISALMOROSOS", "", Branch::Brisal, K::Export, "brisalmorosos", ColumnSet::Brisal},
        {"RECIBOMERLAT", "", Branch::Merlat, K::ReceiptProgram, "recibomerlat", ColumnSet::Merlat},
        {"MERLATMOROSOS", "", Branch::Merlat, K::Export, "merlatmorosos", ColumnSet::Merlat},
        {"QUEMBAMOROSOS", "", Branch::Quemba, K::Export, "quembamorosos", ColumnSet::Quemba},
        {"RECIBOFISCARXYZ", "", Branch::Fiscar, K::ReceiptProgram, "recibofiscar",
         ColumnSet::Fiscar},
        {"MODELO", "recibotarmel", Branch::Stored, K::StoredLayout, "", ColumnSet::Stored},
        {" pelmar01 ", "", Branch::Stored, K::StoredLayout, "", ColumnSet::Pelmar},
        {"ORBELA05", "", Branch::Stored, K::StoredLayout, "", ColumnSet::Orbela05},
    };
    for (const auto& c : cases) {
        const Dispatch d = dispatchLayout(c.name, c.nomfact);
        EXPECT_EQ(d.branch, c.branch) << c.name;
        EXPECT_EQ(d.kind, c.kind) << c.name;
        EXPECT_EQ(d.program, c.program) << c.name;
        EXPECT_EQ(d.columns, c.columns) << c.name;
        // The export MERLATMOROSOS shares the Merlat branch but not the two banks.
        EXPECT_EQ(d.twoBanks, std::string(c.name) == "RECIBOMERLAT") << c.name;
    }
}

// The Tarmel columns fit the Tarmel programs alone; "RECIBOQUEMBA" has no general receipt.
TEST(LayoutDispatch, WhatRunsNothingSaysWhy) {
    for (const char* nomfact : {"RECIBOVIRALA", "", "  "}) {
        const Dispatch d = dispatchLayout("RECIBOTARMEL1", nomfact);
        EXPECT_EQ(d.kind, K::Unavailable) << nomfact;
        EXPECT_EQ(d.message, unavailableProgramText(nomfact));
    }
    EXPECT_EQ(dispatchLayout("RECIBOTARMEL", "RECIBOVIRALA").message,
              "El programa de recibo RECIBOVIRALA no está disponible");
    // The name must not fall through to the stored layouts, though QUEMBAMOROSOS with the same
    // client is a valid export.
    const Dispatch q = dispatchLayout("RECIBOQUEMBA", "");
    EXPECT_EQ(q.kind, K::Unavailable);
    EXPECT_EQ(q.message, "No hay recibo definido para RECIBOQUEMBA en el recibo general");
}

TEST(LayoutDispatch, OutputNamesArePlainFileNames) {
    // Inner blanks, digits, '_' and '-' pass. A dot is refused even in "REC.txt", since the
    // extension is added by the run itself.
    for (const char* ok : {"REC", "MI REC", " recibos_2015-01 "}) EXPECT_TRUE(plainOutputName(ok));
    for (const char* bad : {"", "  ", "../REC", "a/b", "C:\\REC", "REC.txt", "REC;rm", "A*", "Ñ"})
        EXPECT_FALSE(plainOutputName(bad)) << bad;
}

// The viewer's command line, from Windows-form folder texts.
TEST(LayoutDispatch, ViewerArgumentsByBranch) {
    const std::string program = "C:\\KELVO\\", data = "C:\\KELVO\\VIG15";
    using V = std::vector<std::string>;
    for (Branch b :
         {Branch::Tarmel, Branch::Virala, Branch::Brisal, Branch::Merlat, Branch::Fiscar})
        EXPECT_EQ(viewerArguments(b, program, data, "REC.txt"),
                  (V{"ALTF3", "C:\\KELVO\\VIG15", "C:\\KELVO\\VIG15\\REC.txt"}));
    EXPECT_EQ(viewerArguments(Branch::Corvena, program, data, "REC.txt"),
              (V{"ALTF3", "C:\\KELVO\\VIG15", "VIG15\\REC.txt"}));
    // The program folder is matched without regard to letter case, the doubled separator becomes
    // one, and a data folder already ending in a separator gets no second one.
    EXPECT_EQ(viewerArguments(Branch::Corvena, "c:\\kelvo\\", "C:\\KELVO\\\\VIG15\\", "MI REC.txt"),
              (V{"ALTF3", "C:\\KELVO\\VIG15\\", "VIG15\\MI REC.txt"}));
    EXPECT_EQ(viewerArguments(Branch::Corvena, "/opt/ip/", "/opt/ip/DEMO26", "R.txt")[2],
              "DEMO26/R.txt");
    EXPECT_TRUE(copiesToProgramFolder(Branch::Tarmel));
    EXPECT_TRUE(copiesToProgramFolder(Branch::Corvena));
    EXPECT_FALSE(copiesToProgramFolder(Branch::Virala));
}

}  // namespace
}  // namespace receipts
