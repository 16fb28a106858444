// The web report in headless Chromium, driven by puppeteer-core: a site made
// by fragtally-cli from a generated server log with teams is loaded at 1280
// and at 390 pixels wide. On each kind of page the page body has no
// horizontal scroll and nothing is cut off (wide tables scroll inside their
// own box, charts scale, long names wrap),
// the search box finds a player by a part of the name and links to the
// player's page, and a click on a numeric heading sorts largest first, a
// second click smallest first.
//
//   node site_in_chromium.mjs --cli FRAGTALLY_CLI --loggen SERVERLOGGEN
//                             --chromium CHROMIUM --work DIR
//
// The folder's package.json names puppeteer-core; when its node_modules is
// missing (or was installed from another package-lock.json) the script
// installs it with npm ci, without the browser download of its own: the
// system's Chromium is used.

import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';

const here = path.dirname(fileURLToPath(import.meta.url));
const { values: options } = parseArgs({
  options: {
    cli: { type: 'string' },
    loggen: { type: 'string' },
    chromium: { type: 'string', default: 'chromium' },
    work: { type: 'string' },
  },
});
for (const name of ['cli', 'loggen', 'work']) {
  if (!options[name]) throw new Error(`--${name} is required`);
}

const kWidths = [1280, 390];
const kHeight = 800;

function run(program, args, settings = {}) {
  const result = spawnSync(program, args, { encoding: 'utf8', maxBuffer: 64 << 20, ...settings });
  if (result.error) throw result.error;
  if (result.status !== 0) {
    throw new Error(`${program} ${args.join(' ')} exited ${result.status}:\n${result.stderr}`);
  }
  return result.stdout;
}

// puppeteer-core as package-lock.json pins it (with what it needs), installed
// beside this script unless the same lock file was installed there already.
async function loadPuppeteer() {
  const lock = fs.readFileSync(path.join(here, 'package-lock.json'), 'utf8');
  const installedLock = path.join(here, 'node_modules', '.fragtally-package-lock.json');
  const installed = fs.existsSync(installedLock) ? fs.readFileSync(installedLock, 'utf8') : null;
  if (installed !== lock) {
    run('npm', ['ci', '--no-audit', '--no-fund', '--loglevel=error'], {
      cwd: here,
      stdio: ['ignore', 'inherit', 'inherit'],
      env: { ...process.env, PUPPETEER_SKIP_DOWNLOAD: '1' },
      timeout: 600_000,
    });
    fs.writeFileSync(installedLock, lock);
  }
  return (await import('puppeteer-core')).default;
}

// A game whose player name, map name and server name are as long as the game
// lets them be, without a space to break them at.
const kLongName = 'W'.repeat(32);
const kLongMap = 'community_map_with_a_really_long_name_v2';
const kLongServer = '=[MegaClan]=_Official_Public_CTF_InstaGib_Server_Frankfurt_#1';
const kLongGame = [
  '------- Game Initialization -------',
  `InitGame: \\sv_hostname\\${kLongServer}\\g_gametype\\0\\sv_maxclients\\16` +
    `\\mapname\\${kLongMap}\\protocol\\68`,
  'ClientConnect: 1',
  `ClientUserinfoChanged: 1 n\\${kLongName}\\t\\0\\model\\sarge`,
  'ClientConnect: 2',
  'ClientUserinfoChanged: 2 n\\Visor\\t\\0\\model\\sarge',
  `Kill: 1 2 10: ${kLongName} killed Visor by MOD_RAILGUN`,
  `Kill: 2 1 10: Visor killed ${kLongName} by MOD_RAILGUN`,
  `Kill: 1 2 10: ${kLongName} killed Visor by MOD_RAILGUN`,
  'Exit: Fraglimit hit.',
  `score: 2  ping: 10  client: 1 ${kLongName}`,
  'score: 1  ping: 12  client: 2 Visor',
  'ShutdownGame:',
  '',
].join('\n');

// The site: a server log of games with teams and one game of long names,
// stored by parse-server and reported by report --html, in a work folder of
// its own.
function makeSite() {
  const work = path.resolve(options.work);
  fs.rmSync(work, { recursive: true, force: true });
  const data = path.join(work, 'data');
  fs.mkdirSync(data, { recursive: true });
  const log = path.join(work, 'server.log');
  fs.writeFileSync(
    log,
    run(options.loggen, ['--seed', '11', '--games', '40', '--console', '--teams']) + kLongGame,
  );
  run(options.cli, ['parse-server', log], { cwd: data });
  const site = path.join(work, 'site');
  run(options.cli, ['report', '--html', site, '--title', 'fragtally community'], { cwd: data });
  return site;
}

// The first page of folder (in the site) whose file name matches name and
// whose HTML holds every text of texts.
function findPage(site, folder, name, ...texts) {
  const found = fs
    .readdirSync(path.join(site, folder))
    .filter((f) => name.test(f))
    .sort((a, b) => parseInt(a) - parseInt(b))
    .find((f) => {
      const html = fs.readFileSync(path.join(site, folder, f), 'utf8');
      return texts.every((text) => html.includes(text));
    });
  assert.ok(found, `a page in ${folder} holds ${texts.join(', ')}`);
  return `${folder}/${found}`;
}

// One page of each kind, as paths in the site.
function pagesOf(site) {
  const page = /^\d+\.html$/;
  const longPlayer = findPage(site, 'players', page, `<title>${kLongName.slice(0, 20)}`);
  const pages = {
    index: 'index.html',
    'match page of a team game': findPage(site, 'games', page, 'team-red', 'team-blue'),
    'match page of long names': findPage(site, 'games', page, kLongMap, kLongServer),
    'map page of a long name': findPage(site, 'maps', page, `<h1>${kLongMap}</h1>`),
    'player page of a long name': longPlayer,
    "long name's games list": longPlayer.replace('.html', '-games-1.html'),
    'map page': 'maps/1.html',
    'maps index': 'maps/index.html',
    'player page': 'players/1.html',
    'games list': 'games/list-1.html',
    "player's games list": 'players/1-games-1.html',
    'search page': 'search.html',
  };
  for (const page of Object.values(pages)) {
    assert.ok(fs.existsSync(path.join(site, page)), `${page} exists`);
  }
  return pages;
}

// The numbers in one column of a table's body, in the rows' order.
function columnNumbers(page, table, column) {
  return page.evaluate(
    (t, c) =>
      Array.from(t.tBodies[0].rows).map((row) => parseFloat(row.cells[c].textContent.trim())),
    table,
    column,
  );
}

let browser;
let site;
let pages;

before(async () => {
  site = makeSite();
  pages = pagesOf(site);
  const puppeteer = await loadPuppeteer();
  // The browser's profile and temporary files stay in the work folder: other
  // tests watch the system's temporary folder for files they did not write.
  const work = path.resolve(options.work);
  const temporary = path.join(work, 'tmp');
  fs.mkdirSync(temporary);
  browser = await puppeteer.launch({
    executablePath: options.chromium,
    headless: true,
    userDataDir: path.join(work, 'profile'),
    env: { ...process.env, TMPDIR: temporary },
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--hide-scrollbars',
    ],
    protocolTimeout: 60_000,
  });
});

after(async () => {
  if (browser) await browser.close();
});

async function open(width, page) {
  const tab = await browser.newPage();
  const errors = [];
  tab.on('pageerror', (error) => errors.push(String(error)));
  tab.on('console', (message) => {
    // A policy violation or a failed load shows on the console as an error.
    if (message.type() === 'error') errors.push(message.text());
  });
  await tab.setViewport({ width, height: kHeight });
  await tab.goto(pathToFileURL(path.join(site, page)).href, { waitUntil: 'load' });
  return { tab, errors };
}

for (const width of kWidths) {
  describe(`${width} pixels wide`, () => {
    test('no page scrolls sideways, and nothing is cut off', async () => {
      const faults = [];
      for (const [kind, page] of Object.entries(pages)) {
        const { tab, errors } = await open(width, page);
        const layout = await tab.evaluate(() => {
          const root = document.documentElement;
          // The elements that stick out of the window, or whose text does,
          // without a box of their own that scrolls them: what widens the page.
          const scrolls = (e) => {
            for (let a = e.parentElement; a; a = a.parentElement) {
              const style = getComputedStyle(a);
              if (style.overflowX === 'auto' || style.overflowX === 'scroll') return true;
            }
            return false;
          };
          const wide = Array.from(document.body.querySelectorAll('*'))
            .filter((e) => {
              const box = e.getBoundingClientRect();
              const clips = getComputedStyle(e).overflowX !== 'visible';
              const right = clips ? box.right : Math.max(box.right, box.left + e.scrollWidth);
              return right > innerWidth + 0.5 && !scrolls(e);
            })
            .slice(0, 5)
            .map((e) => e.tagName.toLowerCase() + (e.className ? '.' + e.className : ''));
          // Nor is anything cut off instead: a box whose content is wider
          // than itself lets it be scrolled to.
          const clipped = [root, ...document.body.querySelectorAll('*'), document.body]
            .filter((e) => {
              const overflow = getComputedStyle(e).overflowX;
              return (overflow === 'hidden' || overflow === 'clip') && e.scrollWidth > e.clientWidth;
            })
            .map((e) => e.tagName.toLowerCase() + (e.className ? '.' + e.className : ''));
          return { scrollWidth: root.scrollWidth, innerWidth, wide, clipped };
        });
        if (layout.scrollWidth > layout.innerWidth) {
          faults.push(
            `${kind} (${page}): scrollWidth ${layout.scrollWidth} > ${layout.innerWidth}; ` +
              `wider than the window: ${layout.wide.join(', ')}`,
          );
        }
        if (layout.clipped.length > 0) {
          faults.push(`${kind} (${page}): cut off in ${layout.clipped.join(', ')}`);
        }
        if (errors.length > 0) faults.push(`${kind} (${page}): ${errors.join('; ')}`);
        await tab.close();
      }
      assert.deepEqual(faults, []);
    });

    test('the search finds a player by a part of the name', async () => {
      // A player of the leaderboard whose name is in colours (else the
      // first), and three letters from the middle of the name in other case,
      // across a change of colour where there is one.
      const { tab: index } = await open(width, pages.index);
      const player = await index.$$eval('table.leaderboard tbody tr td.name a', (links) => {
        const a = links.find((l) => l.querySelector('[class^="c"]')) || links[0];
        return { name: a.textContent, href: a.href };
      });
      await index.close();
      const letters = player.name.replace(/\s/g, '');
      assert.ok(letters.length >= 3, player.name);
      const start = Math.floor((letters.length - 3) / 2);
      const part = letters.slice(start, start + 3).toUpperCase();
      assert.ok(player.name.toUpperCase().includes(part), `${part} is a part of ${player.name}`);

      const { tab, errors } = await open(width, pages['search page']);
      await tab.waitForSelector('#search-form:not([hidden]) #search', { visible: true });
      await tab.type('#search', part);
      const found = await tab.$$eval('#results li a', (links) =>
        links.map((a) => ({ name: a.textContent, href: a.href })),
      );
      assert.ok(
        found.some((f) => f.name === player.name && f.href === player.href),
        `"${part}" finds ${player.name} (${player.href}): ${JSON.stringify(found)}`,
      );
      for (const f of found) {
        assert.ok(f.name.toUpperCase().includes(part), `${f.name} holds "${part}"`);
      }
      // The link leads to the player's page.
      const link = (await tab.$$('#results li a'))[found.findIndex((f) => f.href === player.href)];
      await Promise.all([tab.waitForNavigation({ waitUntil: 'load' }), link.click()]);
      assert.equal(tab.url(), player.href);
      assert.equal(await tab.$eval('h1', (h) => h.textContent), player.name);
      assert.deepEqual(errors, []);
      await tab.close();
    });

    test('a numeric heading sorts largest first, a second click smallest first', async () => {
      const { tab, errors } = await open(width, pages.index);
      await tab.waitForSelector('table.leaderboard[data-sorting="ready"]');
      const table = await tab.$('table.leaderboard');
      // A column of numbers that is not in either order already.
      const headings = await table.$$('thead th');
      let column = -1;
      for (let c = 0; c < headings.length && column < 0; ++c) {
        const numbers = await columnNumbers(tab, table, c);
        if (numbers.some(Number.isNaN)) continue;
        const descending = numbers.every((n, i) => i === 0 || numbers[i - 1] >= n);
        const ascending = numbers.every((n, i) => i === 0 || numbers[i - 1] <= n);
        if (!descending && !ascending) column = c;
      }
      assert.ok(column >= 0, 'the leaderboard has an unsorted column of numbers');
      const heading = await tab.evaluate((th) => th.textContent, headings[column]);

      await headings[column].click();
      const first = await columnNumbers(tab, table, column);
      assert.deepEqual(first, [...first].sort((a, b) => b - a), `${heading}, first click`);
      await headings[column].click();
      const second = await columnNumbers(tab, table, column);
      assert.deepEqual(second, [...second].sort((a, b) => a - b), `${heading}, second click`);
      assert.deepEqual(errors, []);
      await tab.close();
    });
  });
}
