/*
 * Holds the one shared TLayoutLink, created empty on first use.
 */
#include "LayoutLink.h"

TLayoutLink& LayoutLink() {
  static TLayoutLink link;
  return link;
}
