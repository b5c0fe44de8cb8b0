#pragma once
// A data folder with the user tables, a fixed clock and users made through the add-user logic.

#include "shell/app_object.h"
#include "shell/login.h"
#include "shell/program.h"
#include "shell/users.h"
#include "shell_support.h"

namespace shell::testing {

class UsersFixture : public FolderFixture {
  protected:
    void SetUp() override {
        FolderFixture::SetUp();
        program.clock = [] {
            return xbase::expr::ClockReading{xbase::Date::fromYmd(2015, 3, 9), 37230000};
        };
        ASSERT_EQ(prepareUsers(program, templateDefs()), FirstScreen::FirstUser);
    }
    void addUser(const std::string& name, const std::string& password) {
        UserTable users(data(), xbase::OpenMode::Shared);
        users.add(name, password, xbase::Date::fromYmd(2015, 1, 2));
    }
    UserRow user(const std::string& name) {
        UserTable users(data(), xbase::OpenMode::Shared);
        auto r = users.find(name);
        EXPECT_TRUE(r.has_value()) << name;
        return r.value_or(UserRow{});
    }
};

}  // namespace shell::testing
