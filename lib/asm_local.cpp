// Local scopes: the levels and their stack, automatic locals, LOCAL, PROC and ENDP.
#include "asm_in.h"

#include <stdexcept>
#include <vector>

using namespace lumox_impl;

namespace lumox_impl {

// --- levels ---

LocalLevel::LocalLevel(Asm::In& asmin) : asmin(asmin) {}

LocalLevel::~LocalLevel() {
    // A destructor that threw would end the host process; a failed restore here can only be
    // an allocation failure, already on its way out with the exception that closes the level.
    try {
        for (auto const& g : globalized) {
            VarData& entry = asmin.symboltable[g.first];
            asmin.symboltable[g.second] = entry;
            entry = outerdata.at(g.first);
        }
    } catch (...) {
    }
}

void LocalLevel::add(std::string const& name) {
    if (outerdata.count(name)) return;
    VarData& entry = asmin.symboltable[name];
    std::string const generated = asmin.genlocalname();
    outerdata.emplace(name, entry);
    globalized.emplace(name, generated);
    if (asmin.pass == 2)
        // The same add was made in pass 1 under the same generated name: take what it learnt.
        entry = asmin.symboltable[generated];
    else
        entry = VarData(true);
}

// --- stack ---

LocalStack::~LocalStack() {
    while (!levels.empty())
        pop();
}

void LocalStack::push(LocalLevel* level) {
    try {
        levels.push_back(level);
    } catch (...) {
        delete level;
        throw;
    }
}

LocalLevel* LocalStack::top() {
    if (levels.empty()) throw LocalNotExist;
    return levels.back();
}

void LocalStack::pop() {
    if (levels.empty()) throw LocalNotExist;
    delete levels.back();
    levels.pop_back();
}

} // namespace lumox_impl

// --- engine members ---

std::string Asm::In::genlocalname() {
    return hex8str(localcounter++);
}

bool Asm::In::isautolocalname(std::string const& name) const {
    if (!autolocalmode) return false;
    if (name.empty()) throw std::logic_error("isautolocalname: empty name");
    return name[0] == AutoLocalPrefix;
}

AutoLevel* Asm::In::enterautolocal() {
    if (!localstack.empty() && localstack.top()->is_auto())
        return static_cast<AutoLevel*>(localstack.top());
    *listingout << "Enter autolocal level" << std::endl;
    AutoLevel* level = new AutoLevel(*this);
    localstack.push(level);
    return level;
}

void Asm::In::finishautolocal() {
    if (localstack.empty() || !localstack.top()->is_auto()) return;
    if (!autolocalmode) throw AutoLocalNotExpected;
    *listingout << "Exit autolocal level" << std::endl;
    localstack.pop();
}

void Asm::In::checkautolocal(std::string const& name) {
    if (isautolocalname(name)) enterautolocal()->add(name);
}

void Asm::In::parseLOCAL(Tokenizer& tz) {
    if (autolocalmode) finishautolocal();
    // Outside every PROC and expansion the source is at fault, not the stack.
    if (localstack.empty()) throw LOCALOutsideLevel;
    LocalLevel* level = localstack.top();
    parsenamelist(tz, "LOCAL", [level](std::string const& name) { level->add(name); });
}

void Asm::In::parsePROC(Tokenizer& tz) {
    if (autolocalmode) finishautolocal();
    checkendline(tz);
    localstack.push(new ProcLevel(*this, sourcefile.getline()));
    *listingout << "\t\tPROC" << std::endl;
}

void Asm::In::parseENDP(Tokenizer& tz) {
    checkendline(tz);
    if (autolocalmode) finishautolocal();
    if (localstack.empty() || !dynamic_cast<ProcLevel*>(localstack.top())) throw UnbalancedENDP;
    localstack.pop();
    *listingout << "\t\tENDP" << std::endl;
}
