#pragma once
// The bridge to the suite's component (`Kelvo.InterfacePy`): the operations the system asks of
// it. Created once at start-up; its creation failing ends the system before any table is touched.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace suite {

class Bridge {
  public:
    virtual ~Bridge() = default;
    // Tells the component where the program and the data are (program folder without its
    // trailing separator, data-folder name as on the command line).
    virtual void inicializar(const std::string& programFolder, const std::string& dataName) = 0;
    // Runs one of the component's templates over an argument list (a bracketed list of texts in
    // double quotes) and returns its reading; empty when nothing was read. Errors throw.
    virtual std::string Formato(const std::string& templateName, const std::string& arguments) = 0;
};

// Raised by a factory that cannot create the bridge, or by a template that cannot run; the text
// is shown to the user.
class BridgeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

using BridgeFactory = std::function<std::unique_ptr<Bridge>()>;

// The component's work done natively: `inicializar` records the folders; `Formato` knows the
// template "asobancaria_predial", which reads a bank's collection file (the bankers'
// association's 2001 layout) into "[[code,amount,yyyymmdd],…]", one triple per paid line in
// file order: the cadastral code of 15 characters (the reference's padding zeros dropped), the
// amount exact ("123456", "123456.50"). Every malformed line is named in one BridgeError.
class NativeBridge : public Bridge {
  public:
    void inicializar(const std::string& programFolder, const std::string& dataName) override;
    std::string Formato(const std::string& templateName, const std::string& arguments) override;

    std::string programFolder, dataName;  // as told by inicializar
};

// The texts of a bracketed list of quoted texts: ["a","b"] gives a, b.
std::vector<std::string> parseArgumentList(const std::string& list);

}  // namespace suite
