// Defines an empty function that takes nothing, returns nothing and does nothing.
void kestrunePlaceholder() {}
