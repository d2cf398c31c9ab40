// Lets node load the page's modules as the bundler does: their bare imports
// (fflate) come from the tests' node_modules, as page/ has none of its own.
// Given to node as --import by the page's tests.
import { register } from 'node:module';

register(new URL('./page-resolve.mjs', import.meta.url));
