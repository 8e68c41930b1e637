// Linked with every object of one library and only the libraries below it: the program links
// only while nothing in that library refers to a layer above.
int main() { return 0; }
