/*
 * Gives performAction an empty body, so that a delegate which only dismisses need not override it.
 */
#include "Orvix/TovUIElements/TovPresentedViewControllerDelegate.h"

namespace orvix {

void TovPresentedViewControllerDelegate::performAction(const base::Dictionary&) {}

}  // namespace orvix
