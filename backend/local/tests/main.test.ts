// The local backend end to end: PostgreSQL started for this run, the official client library
// and raw HTTP against it. Everything started here is stopped at the end.
import { after, before } from "node:test";
import { authSuite } from "./auth.js";
import { dataSuite } from "./data.js";
import { accessSuite } from "./access.js";
import { tradeSuite } from "./trade.js";
import { revisionSuite } from "./revisions.js";
import { migrationSuite } from "./migrations.js";
import { commandSuite } from "./command.js";
import { bodySuite, limitsSuite } from "./limits.js";
import { ctx, freshStart } from "./harness.js";

before(async () => { await freshStart(); });
after(async () => { await ctx.backend?.close(); });

authSuite();
dataSuite();
accessSuite();
tradeSuite();
revisionSuite();
limitsSuite();
bodySuite();
migrationSuite();
commandSuite();
