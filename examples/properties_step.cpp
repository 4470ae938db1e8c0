/*
 * Stores a plain number and a protected name, then reads both back after the restart together with
 * the stored account. Order 0 makes this the first step in both rounds.
 */
#include "host.h"
#include "qdata/account/account_manager.h"
#include "qdata/module/app_properties.h"

namespace example {
namespace {

using qoro_data::kAppSection;

// One of the keys whose values also go through the data protector.
constexpr char kJoinName[] = "com.qoro.client.saved.username.forjoin";

void Store(Host& host) {
  qoro_data::IQoroAppPropData* properties = host.client().GetAppPropData();
  Check(properties->SetIntValue("window.width", 1280, kAppSection, true) &&
            properties->SetKeyValue(kJoinName, "Ada", kAppSection, true),
        "storing the properties");
  Say("A window width, and a name as a protected property.");
}

void ReadBack(Host& host) {
  qoro_data::IQoroAppPropData* properties = host.client().GetAppPropData();
  int width = 0;
  Text name;
  // The key, section and final flag repeat those of Store. The name also has to pass the
  // decryption check.
  Check(properties->GetIntValue("window.width", width, kAppSection, true) &&
            properties->GetKeyValue(kJoinName, name, kAppSection, true, /*checkDecrypt=*/true),
        "reading the properties");
  Say("The width is ", width, " and the name is ", name, ".");

  std::list<qoro_data::UserAccountInfo_s> accounts;
  // Store writes no account: the host saves it whenever it starts the module. The test for an
  // empty list protects front() below.
  Check(host.client().GetAccountManager()->QueryAllAccounts(accounts) && !accounts.empty(),
        "reading the accounts");
  Say("The stored account is ", accounts.front().qoroEmail, " on ", accounts.front().reserve1, ".");
}

const Step kStep(0, "Properties and accounts", Store, ReadBack);

}  // namespace
}  // namespace example
