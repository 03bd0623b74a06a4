/*
 * Adds each shop of g_shopList to a combo box in list order, or sets a placeholder when there are
 * none.
 */
#include "base/branchbox.h"

#include <QComboBox>

#include "base/globals.h"
#include "base/orderservice.h"
#include "base/servicetext.h"

namespace BranchBox {

void fill(QComboBox *box)
{
    for (const ShopInfo &shop : qAsConst(g_shopList))
        box->addItem(ServiceText::cell(shop.name));
    // The placeholder is only visible while the box has no current item, which holds here because
    // nothing was added.
    if (g_shopList.isEmpty())
        box->setPlaceholderText(OrderService::noShopBoxText());
}

} // namespace BranchBox
