#pragma once

class QComboBox;

// The branch (shop) box of every tool's order search.
namespace BranchBox {

// Fills box with the logged-in account's shops (g_shopList) in their order,
// each by its name, so an item's index is its index in the list. An account
// without a shop gets an empty box that says so, in the same words in every
// tool (OrderService::noShopBoxText).
void fill(QComboBox *box);

} // namespace BranchBox
